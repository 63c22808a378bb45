/*
 * Splits SQL text into tokens in one left-to-right pass that picks a branch from the current byte
 * and one byte of lookahead. Identifiers are given a keyword from a table grouped by length, and
 * symbols get a packed code, so the parser later compares numbers, not text. Quoted texts are
 * scanned by quoted_end. An unterminated string, quoted identifier or block comment throws
 * SqlError at the offset where it starts. Tokens hold views into `sql`, so the text must outlive
 * them. name_of and equals_word then compare names and words without regard to ASCII case.
 */
#include "sql_lineage/tokenizer.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "common/text.h"

namespace qsa::sql_lineage {

namespace {

using KeywordEntry = std::pair<std::string_view, Keyword>;

// Spellings are upper-case and no longer than kLongestKeyword, since KeywordTable indexes its
// buckets by length.
constexpr std::array kKeywordList = {
    KeywordEntry{"ALL", Keyword::kAll},
    KeywordEntry{"AND", Keyword::kAnd},
    KeywordEntry{"AS", Keyword::kAs},
    KeywordEntry{"ASOF", Keyword::kAsof},
    KeywordEntry{"AT", Keyword::kAt},
    KeywordEntry{"BEFORE", Keyword::kBefore},
    KeywordEntry{"BETWEEN", Keyword::kBetween},
    KeywordEntry{"BY", Keyword::kBy},
    KeywordEntry{"CASE", Keyword::kCase},
    KeywordEntry{"CHANGES", Keyword::kChanges},
    KeywordEntry{"CONNECT", Keyword::kConnect},
    KeywordEntry{"CREATE", Keyword::kCreate},
    KeywordEntry{"CROSS", Keyword::kCross},
    KeywordEntry{"DELETE", Keyword::kDelete},
    KeywordEntry{"DISTINCT", Keyword::kDistinct},
    KeywordEntry{"ELSE", Keyword::kElse},
    KeywordEntry{"END", Keyword::kEnd},
    KeywordEntry{"EXCEPT", Keyword::kExcept},
    KeywordEntry{"FETCH", Keyword::kFetch},
    KeywordEntry{"FROM", Keyword::kFrom},
    KeywordEntry{"FULL", Keyword::kFull},
    KeywordEntry{"GROUP", Keyword::kGroup},
    KeywordEntry{"HAVING", Keyword::kHaving},
    KeywordEntry{"IDENTIFIER", Keyword::kIdentifier},
    KeywordEntry{"INNER", Keyword::kInner},
    KeywordEntry{"INSERT", Keyword::kInsert},
    KeywordEntry{"INTERSECT", Keyword::kIntersect},
    KeywordEntry{"INTO", Keyword::kInto},
    KeywordEntry{"JOIN", Keyword::kJoin},
    KeywordEntry{"LATERAL", Keyword::kLateral},
    KeywordEntry{"LEFT", Keyword::kLeft},
    KeywordEntry{"LIMIT", Keyword::kLimit},
    KeywordEntry{"MATCH_CONDITION", Keyword::kMatchCondition},
    KeywordEntry{"MERGE", Keyword::kMerge},
    KeywordEntry{"MINUS", Keyword::kMinus},
    KeywordEntry{"NATURAL", Keyword::kNatural},
    KeywordEntry{"NOT", Keyword::kNot},
    KeywordEntry{"OFFSET", Keyword::kOffset},
    KeywordEntry{"ON", Keyword::kOn},
    KeywordEntry{"OR", Keyword::kOr},
    KeywordEntry{"ORDER", Keyword::kOrder},
    KeywordEntry{"OUTER", Keyword::kOuter},
    KeywordEntry{"PIVOT", Keyword::kPivot},
    KeywordEntry{"QUALIFY", Keyword::kQualify},
    KeywordEntry{"RECURSIVE", Keyword::kRecursive},
    KeywordEntry{"RIGHT", Keyword::kRight},
    KeywordEntry{"SAMPLE", Keyword::kSample},
    KeywordEntry{"SELECT", Keyword::kSelect},
    KeywordEntry{"SET", Keyword::kSet},
    KeywordEntry{"START", Keyword::kStart},
    KeywordEntry{"TABLE", Keyword::kTable},
    KeywordEntry{"TABLESAMPLE", Keyword::kTablesample},
    KeywordEntry{"THEN", Keyword::kThen},
    KeywordEntry{"TOP", Keyword::kTop},
    KeywordEntry{"UNION", Keyword::kUnion},
    KeywordEntry{"UNPIVOT", Keyword::kUnpivot},
    KeywordEntry{"UPDATE", Keyword::kUpdate},
    KeywordEntry{"USING", Keyword::kUsing},
    KeywordEntry{"VALUES", Keyword::kValues},
    KeywordEntry{"WHEN", Keyword::kWhen},
    KeywordEntry{"WHERE", Keyword::kWhere},
    KeywordEntry{"WITH", Keyword::kWith},
};

// The length of "MATCH_CONDITION", the longest spelling in kKeywordList; a longer spelling would
// index past by_length.
constexpr std::size_t kLongestKeyword = 15;

// Only ASCII letters change; bytes from 0x80 up stay as they are, so no non-ASCII word can match a
// keyword.
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Keywords grouped by length, as most identifiers are rejected by their length and first letter.
struct KeywordTable {
  // Bucket k holds the spellings that are k bytes long, in list order.
  std::array<std::vector<KeywordEntry>, kLongestKeyword + 1> by_length;
  KeywordTable() {
    for (const auto& entry : kKeywordList) by_length[entry.first.size()].push_back(entry);
  }
};

Keyword keyword_of(std::string_view word) {
  // Built once, on the first call.
  static const KeywordTable table;
  // The length check comes before word[0] and the bucket index. `word` must not be empty, which
  // always holds for identifier tokens because they contain at least their first byte.
  if (word.size() > kLongestKeyword) return Keyword::kNone;
  const char first = upper(word[0]);
  for (const auto& [text, keyword] : table.by_length[word.size()]) {
    if (text[0] != first) continue;
    // The first letters already match, so only the rest is compared, ignoring case. Reaching the
    // end of the word means every byte matched: "Select" finds SELECT in bucket 6.
    std::size_t i = 1;
    while (i < word.size() && upper(word[i]) == text[i]) ++i;
    if (i == word.size()) return keyword;
  }
  return Keyword::kNone;
}

bool is_space(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
// Bytes of multi-byte UTF-8 characters count as letters, as Snowflake accepts them in names.
bool is_ident_start(unsigned char c) {
  // Every byte of a multi-byte UTF-8 character, lead or continuation, is 0x80 or higher, so the
  // whole character stays inside one identifier.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}
// `$` may follow the first byte ("a$b" is one identifier). A leading `$` starts a variable or a $$
// string instead.
bool is_ident_char(unsigned char c) { return is_ident_start(c) || is_digit(c) || c == '$'; }

// Only these pairs become one token; any other pair splits, e.g. "<<" gives two "<" symbols.
bool is_two_char_symbol(std::uint16_t code) {
  switch (code) {
    case symbol_code("::"):
    case symbol_code("=>"):
    case symbol_code("<="):
    case symbol_code(">="):
    case symbol_code("<>"):
    case symbol_code("!="):
    case symbol_code("||"):
    case symbol_code("->"):
      return true;
    default:
      return false;
  }
}

// The end of the quoted text that starts at `start` (its opening quote): a doubled quote stands
// for one, and with `backslash_escapes` a backslash escapes the byte after it. Throws SqlError
// with `unterminated` when the text ends first.
std::size_t quoted_end(std::string_view sql, std::size_t start, bool backslash_escapes,
                       const char* unterminated) {
  const char quote = sql[start];
  std::size_t i = start + 1;
  while (true) {
    if (i >= sql.size()) throw SqlError{unterminated, start};
    if (backslash_escapes && sql[i] == '\\') {
      // Skips the backslash and the byte after it. A backslash in the last byte moves i past the
      // end, and the next check throws.
      i += 2;
    } else if (sql[i] == quote) {
      // A doubled quote ('it''s') continues the text; a single quote ends it.
      if (i + 1 < sql.size() && sql[i + 1] == quote) {
        i += 2;
      } else {
        // One past the closing quote, so push takes both quotes into the token.
        return i + 1;
      }
    } else {
      ++i;
    }
  }
}

}  // namespace

// Only `text` is upper-cased, so `upper_word` must already be upper-case or no text will match.
bool equals_word(std::string_view text, std::string_view upper_word) {
  if (text.size() != upper_word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (upper(text[i]) != upper_word[i]) return false;
  }
  return true;
}

std::string name_of(const Token& token) {
  std::string out;
  if (token.kind == TokenKind::kQuotedIdent) {
    // Drops the first and last byte, which are the quotes; quoted_end makes sure both exist.
    std::string_view inner = token.text.substr(1, token.text.size() - 2);
    out.reserve(inner.size());
    for (std::size_t i = 0; i < inner.size(); ++i) {
      out += inner[i];
      // quoted_end only lets a quote appear inside as a doubled pair, so the second one is
      // skipped: "A""b" gives a"b.
      if (inner[i] == '"') ++i;
    }
    return ascii_lower(out);
  }
  // Plain names are lower-cased as well, so "T" and t give the same name.
  return ascii_lower(token.text);
}

std::vector<Token> tokenize(std::string_view sql) {
  std::vector<Token> tokens;
  // A rough guess of one token per three bytes, to cut down reallocations.
  tokens.reserve(sql.size() / 3 + 1);
  const std::size_t n = sql.size();
  std::size_t i = 0;
  // Past the end this returns '\0', so the lookahead tests need no bound checks.
  auto at = [&](std::size_t k) -> unsigned char { return k < n ? sql[k] : '\0'; };
  // The token ends at the current i, so every branch advances i before calling push.
  auto push = [&](TokenKind kind, std::size_t start) {
    Token& t = tokens.emplace_back();
    t.kind = kind;
    t.text = sql.substr(start, i - start);
    if (kind == TokenKind::kIdent) t.keyword = keyword_of(t.text);
    if (kind == TokenKind::kSymbol) t.symbol = symbol_code(t.text);
  };

  while (i < n) {
    const unsigned char c = sql[i];
    const std::size_t start = i;
    if (is_space(c)) {
      ++i;
    } else if ((c == '-' && at(i + 1) == '-') || (c == '/' && at(i + 1) == '/')) {
      std::size_t end = sql.find('\n', i);
      i = end == std::string_view::npos ? n : end + 1;
    } else if (c == '/' && at(i + 1) == '*') {
      std::size_t end = sql.find("*/", i + 2);
      if (end == std::string_view::npos) throw SqlError{"unterminated block comment", start};
      i = end + 2;
    } else if (c == '\'') {
      i = quoted_end(sql, start, /*backslash_escapes=*/true, "unterminated string");
      push(TokenKind::kString, start);
    } else if (c == '$' && at(i + 1) == '$') {
      std::size_t end = sql.find("$$", i + 2);
      if (end == std::string_view::npos) throw SqlError{"unterminated $$ string", start};
      i = end + 2;
      push(TokenKind::kString, start);
    } else if (c == '"') {
      i = quoted_end(sql, start, /*backslash_escapes=*/false, "unterminated quoted identifier");
      push(TokenKind::kQuotedIdent, start);
    } else if (is_ident_start(c)) {
      ++i;
      while (i < n && is_ident_char(sql[i])) ++i;
      push(TokenKind::kIdent, start);
    } else if (c == '$') {
      ++i;
      while (i < n && is_ident_char(sql[i])) ++i;
      push(TokenKind::kVariable, start);
    } else if (is_digit(c) || (c == '.' && is_digit(at(i + 1)))) {
      while (is_digit(at(i))) ++i;
      // A dot with no digits after it still belongs to the number: "1." is one token.
      if (at(i) == '.') {
        ++i;
        while (is_digit(at(i))) ++i;
      }
      if ((at(i) == 'e' || at(i) == 'E') &&
          (is_digit(at(i + 1)) ||
           ((at(i + 1) == '+' || at(i + 1) == '-') && is_digit(at(i + 2))))) {
        // Steps over the e and either the sign or the first digit; the loop then takes the
        // remaining digits.
        i += 2;
        while (is_digit(at(i))) ++i;
      }
      push(TokenKind::kNumber, start);
    } else {
      // Any other byte, including one the grammar does not know, becomes a one-byte symbol or one
      // of the listed two-byte symbols.
      i += (i + 1 < n && is_two_char_symbol(symbol_code(sql.substr(i, 2)))) ? 2 : 1;
      push(TokenKind::kSymbol, start);
    }
  }
  // The final kEnd token has an empty view at the end of `sql`, so offset_in gives sql.size() and
  // the parser can stop on it without bound checks.
  Token& end = tokens.emplace_back();
  end.kind = TokenKind::kEnd;
  end.text = sql.substr(n);
  return tokens;
}

}  // namespace qsa::sql_lineage
