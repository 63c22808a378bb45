#pragma once

// Tokens of Snowflake SQL text: identifiers (plain, with `$`, double-quoted), strings ('...' with
// '' and backslash escapes, $$...$$), numbers, session variables and operator symbols. Comments
// (--, //, /* */) and blanks are dropped.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qsa::sql_lineage {

// Why a text cannot be read, and the byte offset where reading stopped.
struct SqlError {
  std::string reason;
  std::size_t offset = 0;
};

enum class TokenKind : std::uint8_t {
  kIdent,        // plain identifier or keyword
  kQuotedIdent,  // "..." identifier
  kString,
  kNumber,
  kVariable,  // $1, $name
  kSymbol,
  kEnd,
};

// The words the parser looks at. Any other identifier is kNone.
enum class Keyword : std::uint8_t {
  kNone,
  kAll,
  kAnd,
  kAs,
  kAsof,
  kAt,
  kBefore,
  kBetween,
  kBy,
  kCase,
  kChanges,
  kConnect,
  kCreate,
  kCross,
  kDelete,
  kDistinct,
  kElse,
  kEnd,
  kExcept,
  kFetch,
  kFrom,
  kFull,
  kGroup,
  kHaving,
  kIdentifier,
  kInner,
  kInsert,
  kIntersect,
  kInto,
  kJoin,
  kLateral,
  kLeft,
  kLimit,
  kMatchCondition,
  kMerge,
  kMinus,
  kNatural,
  kNot,
  kOffset,
  kOn,
  kOr,
  kOrder,
  kOuter,
  kPivot,
  kQualify,
  kRecursive,
  kRight,
  kSample,
  kSelect,
  kSet,
  kStart,
  kTable,
  kTablesample,
  kThen,
  kTop,
  kUnion,
  kUnpivot,
  kUpdate,
  kUsing,
  kValues,
  kWhen,
  kWhere,
  kWith,
};

// A symbol's one or two characters packed in one number, so that tests on symbols are one compare.
constexpr std::uint16_t symbol_code(std::string_view s) {
  return static_cast<std::uint16_t>((static_cast<unsigned char>(s[0]) << 8) |
                                    (s.size() > 1 ? static_cast<unsigned char>(s[1]) : 0));
}

struct Token {
  TokenKind kind = TokenKind::kEnd;
  Keyword keyword = Keyword::kNone;  // set for kIdent only
  std::uint16_t symbol = 0;          // symbol_code of a kSymbol
  std::string_view text;             // a view into the tokenized SQL text

  bool is(Keyword k) const { return keyword == k; }
  bool is_symbol(std::string_view s) const { return symbol == symbol_code(s); }
  bool is_name() const { return kind == TokenKind::kIdent || kind == TokenKind::kQuotedIdent; }
  // Byte offset of the token in `sql`, the text it was read from.
  std::size_t offset_in(std::string_view sql) const {
    return static_cast<std::size_t>(text.data() - sql.data());
  }
};

// The tokens of `sql`, ending with one kEnd token. Throws SqlError on an unterminated string,
// quoted identifier or block comment.
std::vector<Token> tokenize(std::string_view sql);

// An identifier token's name: quotes and "" escapes removed, ASCII letters lower-cased.
std::string name_of(const Token& token);

// Whether `text` equals the upper-case word `upper`, ignoring ASCII case.
bool equals_word(std::string_view text, std::string_view upper);

}  // namespace qsa::sql_lineage
