#pragma once

// Where the installed ranks live, and the process-wide encoding of gpt-4o-mini (o200k_base).

#include <filesystem>
#include <string_view>

#include "tokenizer/encoding.h"

namespace qsa::tokenizer {

// Environment variable naming the directory of the ranks files, overriding the installed one.
inline constexpr const char* kDataDirVariable = "QSA_TOKENIZER_DATA_DIR";
inline constexpr std::string_view kO200kFileName = "o200k_base.tiktoken";
inline constexpr std::string_view kO200kSha256 =
    "446a9538cb6c348e3516120d7c08b09f57c36495e2acfffe59a5bf8b0cfb1a2d";

// The directory of the ranks files: $QSA_TOKENIZER_DATA_DIR when set and non-empty, else the
// service's installed data directory.
std::filesystem::path data_dir();

// Loads o200k_base from data_dir(), checking the file's published SHA-256. Throws RuntimeError
// when the file is missing (naming the path and how to install it) or corrupt.
Encoding load_o200k();

// The process-wide encoding of `model`, loaded on first use and shared afterwards. Only
// "gpt-4o-mini" (o200k_base) is known. Throws InvalidArgument for another model and the
// RuntimeError of load_o200k() when the ranks cannot be loaded (a later call tries again).
const Encoding& encoding_for_model(std::string_view model);

}  // namespace qsa::tokenizer
