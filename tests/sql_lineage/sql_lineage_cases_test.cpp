// Walks the case files in tests/data/sql_lineage/: each file has `defaults` (default_db,
// default_schema, platform, platform_instance) and `cases`, each with a `name`, the `sql`, any
// default it overrides and `joins`: "unreadable" or a list of {left, right} table lists. A table
// is written as its dataset name, or as a whole URN text when it starts with "urn:".

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "sql_lineage/sql_lineage.h"

namespace {

using qsa::sql_lineage::JoinInfo;

// One YAML case, flattened with its file's defaults applied.
struct Case {
  std::string id;  // <file>_<name>
  std::string sql;
  std::string platform;
  std::optional<std::string> platform_instance;
  std::optional<std::string> default_db;
  std::optional<std::string> default_schema;
  std::optional<std::vector<JoinInfo>> joins;  // null: unreadable
};

// The case's own entry wins over the file default whenever the key is present, even as null, so a
// case can write `default_db: ~` to drop a default. A key that is absent in both places, or null,
// gives nullopt.
std::optional<std::string> optional_text(const YAML::Node& own, const YAML::Node& defaults,
                                         const char* key) {
  const YAML::Node node = own[key] ? own[key] : defaults[key];
  if (!node || node.IsNull()) return std::nullopt;
  return node.as<std::string>();
}

// Bare names are wrapped as Snowflake PROD dataset URNs whatever the case's platform, e.g.
// "db.sch.a" becomes "urn:quarrix:dataset:(urn:quarrix:dataPlatform:snowflake,db.sch.a,PROD)".
// Text starting with "urn:" is kept as written.
std::vector<std::string> urns_of(const YAML::Node& tables) {
  std::vector<std::string> out;
  for (const auto& t : tables) {
    auto name = t.as<std::string>();
    if (name.rfind("urn:", 0) != 0) {
      name = "urn:quarrix:dataset:(urn:quarrix:dataPlatform:snowflake," + name + ",PROD)";
    }
    out.push_back(name);
  }
  return out;
}

// Turns every byte that is not a letter or digit into '_', since GoogleTest parameter names allow
// only those and '_'. For example, "joins_left join" becomes "joins_left_join". The unsigned char
// cast keeps negative chars out of isalnum.
std::string identifier(std::string text) {
  for (char& c : text) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return text;
}

// Files are sorted by path so that cases keep the same order and names from run to run, whatever
// order the directory lists them in.
std::vector<Case> load_cases() {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(QSA_TEST_DATA_DIR "/sql_lineage")) {
    if (entry.path().extension() == ".yaml") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  std::vector<Case> cases;
  for (const auto& file : files) {
    const YAML::Node doc = YAML::LoadFile(file.string());
    const YAML::Node defaults = doc["defaults"];
    for (const auto& node : doc["cases"]) {
      Case c;
      // Ids must differ across all files, since GoogleTest refuses duplicate parameter names. Note
      // that "a-b" and "a b" collapse to the same id.
      c.id = identifier(file.stem().string() + "_" + node["name"].as<std::string>());
      c.sql = node["sql"].as<std::string>();
      // A case that names no platform anywhere falls back to snowflake.
      c.platform = optional_text(node, defaults, "platform").value_or("snowflake");
      c.platform_instance = optional_text(node, defaults, "platform_instance");
      c.default_db = optional_text(node, defaults, "default_db");
      c.default_schema = optional_text(node, defaults, "default_schema");
      const YAML::Node joins = node["joins"];
      // Only the scalar "unreadable" leaves joins as nullopt. Any list, including an empty one,
      // means the text must be read and give exactly those joins.
      if (!(joins.IsScalar() && joins.as<std::string>() == "unreadable")) {
        c.joins.emplace();
        for (const auto& j : joins) {
          c.joins->push_back(JoinInfo{urns_of(j["left"]), urns_of(j["right"])});
        }
      }
      cases.push_back(std::move(c));
    }
  }
  return cases;
}

// Renders joins as text so that a mismatch shows both sides in full. Join order and table order
// both count, and "unreadable" differs from the empty list "[]".
std::string describe(const std::optional<std::vector<JoinInfo>>& joins) {
  if (!joins) return "unreadable";
  std::string out = "[";
  for (const auto& j : *joins) {
    out += "\n  {left: [";
    for (const auto& t : j.left_tables) out += t + " ";
    out += "], right: [";
    for (const auto& t : j.right_tables) out += t + " ";
    out += "]}";
  }
  return out + "]";
}

// Lets GoogleTest print a case by its id instead of its raw bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.id; }

std::string case_name(const testing::TestParamInfo<Case>& param) { return param.param.id; }

class SqlLineageCase : public testing::TestWithParam<Case> {};

TEST_P(SqlLineageCase, GivesTheExpectedJoins) {
  const Case& c = GetParam();
  const auto result = qsa::sql_lineage::parse_sql_lineage(c.sql, c.platform, c.platform_instance,
                                                          c.default_db, c.default_schema);
  // On failure, the SQL and the parser's reason are printed.
  EXPECT_EQ(describe(result.joins), describe(c.joins)) << c.sql << "\nreason: " << result.error;
  // A result has joins exactly when its error is empty.
  EXPECT_EQ(result.joins.has_value(), result.error.empty());
}

// Each loaded case becomes its own test, named by case_name after its id.
INSTANTIATE_TEST_SUITE_P(Files, SqlLineageCase, testing::ValuesIn(load_cases()), case_name);

}  // namespace
