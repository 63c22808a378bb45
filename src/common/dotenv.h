#pragma once

// The environment file loader: `KEY=VALUE` lines from a `.env` file into the process environment.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qsa::env {

// The file name that load_dotenv() looks for.
inline constexpr std::string_view kDotenvFileName = ".env";

// The variables of an environment file's text, in file order; a UTF-8 byte-order mark at the
// start is skipped. Lines are `KEY=VALUE`, optionally
// after `export `; blank lines and `#` comments are skipped; a value may be unquoted (ends at the
// line's end or at ` #`, trimmed), single-quoted (literal) or double-quoted (with \n, \t, \r, \",
// \\ escapes); quoted values may span lines. A malformed line is skipped with a warning that
// names its line number (never its text, which may hold a secret).
std::vector<std::pair<std::string, std::string>> parse_dotenv(std::string_view text);

// The first `.env` in `start` or one of its parents, or nullopt.
std::optional<std::filesystem::path> find_dotenv(const std::filesystem::path& start);

// Loads the variables of `file` into the environment; a variable already set keeps its value
// unless `override`. Returns false when the file cannot be read.
bool load_dotenv(const std::filesystem::path& file, bool override = false);

// Loads the first `.env` found from the current directory upwards, keeping variables already
// set. Returns false when there is none.
bool load_dotenv();

}  // namespace qsa::env
