#pragma once

// Joins of one recorded Snowflake SQL statement, as lists of dataset URN texts on each side.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace qsa::sql_lineage {

// The name of the parser's own logger (qsa::log::named); it logs at debug why a text was
// unreadable.
inline constexpr const char* kLoggerName = "sql_parser";

// Deepest nesting of queries, subqueries and parenthesised from-items that a text may have;
// deeper texts are unreadable (this bounds the parser's recursion).
inline constexpr int kMaxParseDepth = 128;

// Most tables that the joins of one text may name in total (counting every side of every join).
// A join whose left side is "all earlier items" makes this grow with the square of the number
// of joins; a text past the bound is unreadable rather than a memory blow-up.
inline constexpr std::size_t kMaxListedTables = 250'000;

// One join: the dataset URN texts on its left and right side.
struct JoinInfo {
  std::vector<std::string> left_tables;
  std::vector<std::string> right_tables;
  bool operator==(const JoinInfo&) const = default;
};

struct LineageResult {
  // Null when the text is not a statement the parser can read; else the joins in order.
  std::optional<std::vector<JoinInfo>> joins;
  // Why the text could not be read (for the debug log); empty when it could.
  std::string error;
};

// The joins of `sql`. `platform` is a platform name or platform URN text; `platform_instance`
// is absent, an instance name or a dataPlatformInstance URN text. Never throws on any SQL text;
// an unreadable one gives null joins and the reason.
LineageResult parse_sql_lineage(const std::string& sql, const std::string& platform,
                                const std::optional<std::string>& platform_instance,
                                const std::optional<std::string>& default_db,
                                const std::optional<std::string>& default_schema);

}  // namespace qsa::sql_lineage
