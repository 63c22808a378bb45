#include "sql_lineage/sql_lineage.h"

namespace qsa::sql_lineage {

LineageResult parse_sql_lineage(const std::string&, const std::string&,
                                const std::optional<std::string>&,
                                const std::optional<std::string>&,
                                const std::optional<std::string>&) {
  return {std::nullopt, "the SQL join extractor is not built yet"};
}

}  // namespace qsa::sql_lineage
