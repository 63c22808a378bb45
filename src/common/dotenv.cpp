#include "common/dotenv.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <system_error>

#include "common/log.h"

namespace qsa::env {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  std::vector<std::pair<std::string, std::string>> parse() {
    std::vector<std::pair<std::string, std::string>> out;
    while (pos_ < text_.size()) {
      std::size_t first_line = line_;
      std::size_t start = pos_;
      if (auto entry = statement()) {
        out.push_back(std::move(*entry));
      } else if (!skipped_) {
        log::warning("environment file: cannot parse the statement on line {}; skipped",
                     first_line);
        pos_ = start;
        line_ = first_line;
        skip_line();
      }
    }
    return out;
  }

 private:
  bool at_end() const { return pos_ >= text_.size(); }
  char peek() const { return text_[pos_]; }
  void advance() {
    if (text_[pos_] == '\n') ++line_;
    ++pos_;
  }
  void skip_blanks() {
    while (!at_end() && is_blank(peek())) advance();
  }
  void skip_line() {
    while (!at_end() && peek() != '\n') advance();
    if (!at_end()) advance();
  }
  // After a value: blanks, an optional comment, then the line's end.
  bool end_of_statement() {
    skip_blanks();
    if (!at_end() && peek() == '#') {
      while (!at_end() && peek() != '\n') advance();
    }
    if (at_end()) return true;
    if (peek() != '\n') return false;
    advance();
    return true;
  }

  // One statement; nullopt for a blank or comment line (skipped_ set) or a malformed one.
  std::optional<std::pair<std::string, std::string>> statement() {
    skipped_ = false;
    skip_blanks();
    if (at_end() || peek() == '\n' || peek() == '#') {
      skip_line();
      skipped_ = true;
      return std::nullopt;
    }
    std::string name = key();
    skip_blanks();
    if (name.empty()) return std::nullopt;
    if (at_end() || peek() == '\n' || peek() == '#') {
      // A name without a value sets nothing.
      skip_line();
      skipped_ = true;
      return std::nullopt;
    }
    if (peek() != '=') return std::nullopt;
    advance();
    skip_blanks();
    std::optional<std::string> value;
    if (!at_end() && (peek() == '\'' || peek() == '"')) {
      value = quoted_value();
    } else {
      value = plain_value();
    }
    if (!value) return std::nullopt;
    return std::make_pair(std::move(name), std::move(*value));
  }

  // The name of a statement, after an optional `export` prefix; empty when there is none.
  std::string key() {
    if (text_.substr(pos_, 7) == "export " || text_.substr(pos_, 7) == "export\t") {
      pos_ += 7;
      skip_blanks();
    }
    std::string name;
    while (!at_end() && peek() != '=' && peek() != '\n' && !is_blank(peek()) && peek() != '#') {
      name += peek();
      advance();
    }
    return name;
  }

  // A value in single or double quotes, up to the end of its statement; nullopt when the quote
  // is not closed or anything but blanks and a comment follows it. Single quotes take \' and \\ as
  // escapes; double quotes also \n, \t, \r and \".
  std::optional<std::string> quoted_value() {
    const char quote = peek();
    advance();
    std::string value;
    bool closed = false;
    while (!at_end()) {
      char c = peek();
      advance();
      if (c == quote) {
        closed = true;
        break;
      }
      if (c == '\\' && !at_end()) {
        char next = peek();
        if (quote == '\'') {
          if (next == '\'' || next == '\\') {
            value += next;
            advance();
          } else {
            value += c;
          }
          continue;
        }
        advance();
        switch (next) {
          case 'n':
            value += '\n';
            break;
          case 't':
            value += '\t';
            break;
          case 'r':
            value += '\r';
            break;
          case '"':
            value += '"';
            break;
          case '\'':
            value += '\'';
            break;
          case '\\':
            value += '\\';
            break;
          default:
            value += '\\';
            value += next;
        }
        continue;
      }
      value += c;
    }
    if (!closed || !end_of_statement()) return std::nullopt;
    return value;
  }

  // An unquoted value up to the end of the line or a comment after a blank, trailing blanks
  // dropped.
  std::string plain_value() {
    std::string value;
    while (!at_end() && peek() != '\n') {
      if (peek() == '#' && !value.empty() && is_blank(value.back())) break;
      value += peek();
      advance();
    }
    while (!value.empty() && is_blank(value.back())) value.pop_back();
    skip_line();
    return value;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t line_ = 1;
  bool skipped_ = false;
};

}  // namespace

std::vector<std::pair<std::string, std::string>> parse_dotenv(std::string_view text) {
  // Editors on some systems start a UTF-8 file with a byte-order mark; it is no part of the
  // first name.
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  return Parser(text).parse();
}

std::optional<std::filesystem::path> find_dotenv(const std::filesystem::path& start) {
  std::error_code ignored;
  std::filesystem::path dir = std::filesystem::absolute(start, ignored);
  for (;;) {
    std::filesystem::path candidate = dir / kDotenvFileName;
    if (std::filesystem::is_regular_file(candidate, ignored)) return candidate;
    if (!dir.has_parent_path() || dir.parent_path() == dir) return std::nullopt;
    dir = dir.parent_path();
  }
}

bool load_dotenv(const std::filesystem::path& file, bool override) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  for (const auto& [key, value] : parse_dotenv(text.str())) {
    if (setenv(key.c_str(), value.c_str(), override ? 1 : 0) != 0)
      log::warning("environment file: cannot set {}", key);
  }
  log::debug("environment file {} loaded", file.string());
  return true;
}

bool load_dotenv() {
  std::error_code ignored;
  auto file = find_dotenv(std::filesystem::current_path(ignored));
  return file ? load_dotenv(*file) : false;
}

}  // namespace qsa::env
