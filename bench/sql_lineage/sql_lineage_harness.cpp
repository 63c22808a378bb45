// Reads JSON lines {"id", "sql", "default_db", "default_schema", "platform_instance"} on stdin
// and writes one JSON line {"id", "joins"} per case on stdout (joins null or a list of
// {"left_tables", "right_tables"}), then the parser's throughput on stderr.

#include <chrono>
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "sql_lineage/sql_lineage.h"

namespace {

// A missing key or a null gives nullopt; a value of any other non-string type makes get throw a
// JSON exception, which main treats as a bad line.
std::optional<std::string> optional_text(const nlohmann::json& line, const char* key) {
  auto it = line.find(key);
  if (it == line.end() || it->is_null()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

int main() {
  std::ios::sync_with_stdio(false);
  std::string text;
  std::size_t bytes = 0;
  std::size_t cases = 0;
  std::chrono::steady_clock::duration parsing{};
  while (std::getline(std::cin, text)) {
    // Lines holding only spaces, tabs or carriage returns are skipped and not counted as cases.
    if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
    nlohmann::json line;
    std::string sql;
    std::string platform;
    std::optional<std::string> instance;
    std::optional<std::string> db;
    std::optional<std::string> schema;
    // Any parse or type error ends the whole run with status 2 rather than skipping the line.
    try {
      line = nlohmann::json::parse(text);
      // These defaults apply only when the key is absent; a present non-string value throws.
      sql = line.value("sql", "");
      platform = line.value("platform", "snowflake");
      instance = optional_text(line, "platform_instance");
      db = optional_text(line, "default_db");
      schema = optional_text(line, "default_schema");
    } catch (const nlohmann::json::exception& e) {
      std::cerr << "sql_lineage_harness: bad input line: " << e.what() << "\n";
      return 2;
    }

    // Only the parse call is timed, so reading and writing JSON stay out of the throughput.
    const auto start = std::chrono::steady_clock::now();
    const auto result = qsa::sql_lineage::parse_sql_lineage(sql, platform, instance, db, schema);
    parsing += std::chrono::steady_clock::now() - start;
    bytes += sql.size();
    ++cases;

    nlohmann::json out;
    // A missing id is written as null, so every output line has both keys.
    out["id"] = line.contains("id") ? line["id"] : nlohmann::json();
    // A result without joins becomes JSON null, distinct from an empty list.
    if (!result.joins) {
      out["joins"] = nullptr;
    } else {
      out["joins"] = nlohmann::json::array();
      for (const auto& join : *result.joins) {
        out["joins"].push_back(
            {{"left_tables", join.left_tables}, {"right_tables", join.right_tables}});
      }
    }
    std::cout << out.dump() << "\n";
  }
  std::cout.flush();
  const double seconds = std::chrono::duration<double>(parsing).count();
  const double mb = static_cast<double>(bytes) / 1e6;
  // Decimal megabytes of SQL over parsing time alone; with zero time it prints 0.0 instead of
  // dividing.
  std::fprintf(stderr, "sql_lineage_harness: %zu statements, %.3f MB in %.4f s: %.1f MB/s\n", cases,
               mb, seconds, seconds > 0 ? mb / seconds : 0.0);
  return 0;
}
