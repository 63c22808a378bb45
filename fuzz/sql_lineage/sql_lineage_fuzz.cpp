// libFuzzer target: any byte string as SQL must give a result, never a crash, hang or overflow,
// and the result must be consistent (null joins exactly when there is a reason).

#include <cstddef>
#include <cstdint>
#include <string>

#include "sql_lineage/sql_lineage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string sql(reinterpret_cast<const char*>(data), size);
  const auto result = qsa::sql_lineage::parse_sql_lineage(sql, "snowflake", "inst", "Db", "Sch");
  if (result.joins.has_value() != result.error.empty()) __builtin_trap();
  if (result.joins) {
    const std::string prefix = "urn:quarrix:dataset:(urn:quarrix:dataPlatform:snowflake,inst.";
    for (const auto& join : *result.joins) {
      for (const auto* side : {&join.left_tables, &join.right_tables}) {
        for (const auto& urn : *side) {
          if (urn.rfind(prefix, 0) != 0) __builtin_trap();
        }
      }
    }
  }
  return 0;
}
