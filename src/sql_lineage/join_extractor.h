#pragma once

// The structure reader behind parse_sql_lineage: a tolerant recursive-descent parser of one
// statement's query blocks, and the rules that turn its from-items and conditions into joins.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sql_lineage/sql_lineage.h"

namespace qsa::sql_lineage {

// Parts used to complete table names that the SQL leaves unqualified.
struct NameDefaults {
  std::optional<std::string> db;
  std::optional<std::string> schema;
};

// One join as indices into Extraction::tables.
struct TableJoin {
  std::vector<int> left;
  std::vector<int> right;
};

struct Extraction {
  // Full table names ("db.schema.table", lower-cased), each once.
  std::vector<std::string> tables;
  std::vector<TableJoin> joins;
};

// The joins of the one statement in `sql`. Throws SqlError (tokenizer.h) when the text is empty,
// holds more than one statement, nests deeper than kMaxParseDepth, uses IDENTIFIER(...) in a
// FROM clause or cannot be read.
Extraction extract_joins(std::string_view sql, const NameDefaults& defaults);

}  // namespace qsa::sql_lineage
