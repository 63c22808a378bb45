/*
 * Resolves the ranks directory and loads the o200k_base ranks once per process for the one
 * supported model, reporting a missing file with its path before the checksum-checked load runs.
 */
#include "tokenizer/encodings.h"

#include <string>

#include "common/env.h"
#include "common/errors.h"

namespace qsa::tokenizer {

std::filesystem::path data_dir() { return env::get_or(kDataDirVariable, QSA_DATA_DIR); }

Encoding load_o200k() {
  const std::filesystem::path file = data_dir() / kO200kFileName;
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) {
    throw RuntimeError("tokenizer: ranks file " + file.string() +
                       " not found; install it with scripts/install-deps.sh or set " +
                       kDataDirVariable + " to the directory that holds it");
  }
  return Encoding::load(file, kO200kSha256);
}

const Encoding& encoding_for_model(std::string_view model) {
  if (model != "gpt-4o-mini") {
    throw InvalidArgument("tokenizer: no encoding known for model \"" + std::string(model) + "\"");
  }
  // A function-local static is built once even when first calls race; if load_o200k throws, the
  // static stays uninitialised and the next call retries.
  static const Encoding encoding = load_o200k();
  return encoding;
}

}  // namespace qsa::tokenizer
