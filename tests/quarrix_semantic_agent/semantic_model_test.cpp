/*
 * Tests the path from YAML text through yaml_to_plain into PlainValue trees, from there into
 * validated semantic-model records, and back out as YAML, compact or indented JSON, and plain
 * values. The reader is checked against YAML 1.1 scalar resolution, and it must refuse bad tags,
 * deep nesting and alias expansion over budget. Record validation is checked to report every
 * failing field with a dotted path, in one ValidationError. The writers are checked for key order,
 * which fields they omit, large integers, timestamps and key quoting. Data files under the test
 * data directory are read and written, and the output is compared with expected files.
 */
#include "quarrix_semantic_agent/semantic_model.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>

#include "support/test_support.h"

namespace quarrix_semantic_agent {

// Failure messages show models and plain values as indented JSON.
inline void PrintTo(const SemanticModel& model, std::ostream* os) { *os << model.to_json(2); }
// gtest looks up PrintTo by argument-dependent lookup in this namespace, so failing expectations
// on PlainValue show the kind name next to the JSON instead of raw bytes.
inline void PrintTo(const PlainValue& value, std::ostream* os) {
  *os << value.kind_name() << " " << plain_to_json(value);
}

namespace {

using ::testing::HasSubstr;
using List = PlainValue::List;
using Map = PlainValue::Map;

// The value of `text` written after "v: " in a YAML mapping.
PlainValue scalar(const std::string& text) {
  // Wrapping the text as the value of key v makes the reader resolve it exactly as a mapping value
  // would be, including empty text, which becomes null.
  const PlainValue doc = yaml_to_plain("v: " + text + "\n");
  const PlainValue* v = doc.find("v");
  // A missing key yields the text "<missing>" instead of dereferencing null, so a reader that
  // drops the value shows up as an ordinary mismatch.
  return v == nullptr ? PlainValue("<missing>") : *v;
}

// The kind prefix tells apart values whose JSON could look alike, such as a timestamp and text
// that the writers both emit as JSON strings.
std::string describe(const PlainValue& v) { return v.kind_name() + (": " + plain_to_json(v)); }

// The expected value is built by implicit conversion from nullptr, bool, integer, double, string
// literal, BigInteger or Timestamp, so each table row states the resolved kind as well as the
// value.
struct ScalarCase {
  std::string text;
  PlainValue expected;
};

TEST(YamlReader, ResolvesScalarsByYaml11Rules) {
  const double inf = std::numeric_limits<double>::infinity();
  // Worked cases: "017" is octal 1×8+7 = 15, and "1:30" is base 60, 1×60+30 = 90. "-190:20:30" is
  // -(190×3600+20×60+30) = -685230. "12:30:00" gives 12×3600+30×60 = 45000. "09" and "0o17" stay
  // text. "1e3" and "1.5e3" stay text too, because here a float needs a dot and an exponent sign.
  // A one-digit month in "2024-1-5" keeps it text. A fraction beyond microseconds is cut off, so
  // ".0000001" disappears from the timestamp.
  const std::vector<ScalarCase> cases = {
      {"", nullptr},
      {"~", nullptr},
      {"null", nullptr},
      {"Null", nullptr},
      {"NULL", nullptr},
      {"nULL", "nULL"},
      {"yes", true},
      {"Yes", true},
      {"YES", true},
      {"no", false},
      {"No", false},
      {"NO", false},
      {"true", true},
      {"True", true},
      {"TRUE", true},
      {"false", false},
      {"False", false},
      {"FALSE", false},
      {"on", true},
      {"On", true},
      {"ON", true},
      {"off", false},
      {"Off", false},
      {"OFF", false},
      {"yEs", "yEs"},
      {"y", "y"},
      {"n", "n"},
      {"0", 0},
      {"-17", -17},
      {"+5", 5},
      {"1_000", 1000},
      {"0x1F", 31},
      {"-0x_ff", -255},
      {"017", 15},
      {"0_7", 7},
      {"0b101", 5},
      {"-0b1_1", -3},
      {"1:30", 90},
      {"-190:20:30", -685230},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"9223372036854775808", BigInteger{"9223372036854775808"}},
      {"-9223372036854775809", BigInteger{"-9223372036854775809"}},
      {"99_999_999_999_999_999_999", BigInteger{"99999999999999999999"}},
      {"-0x1_0000_0000_0000_0000", BigInteger{"-18446744073709551616"}},
      {"0b1" + std::string(64, '0'), BigInteger{"18446744073709551616"}},
      {"09", "09"},
      {"0o17", "0o17"},
      {"1e3", "1e3"},
      {"1.5", 1.5},
      {"1.", 1.0},
      {"-1.5e+3", -1500.0},
      {"1_0.2_5", 10.25},
      {".5", 0.5},
      {"-.5", "-.5"},
      {"1.5e3", "1.5e3"},
      {"1:30.5", 90.5},
      {".inf", inf},
      {"-.Inf", -inf},
      {"+.INF", inf},
      {"1.2.3", "1.2.3"},
      {"2024-01-31", Timestamp{"2024-01-31"}},
      {"2024-02-29", Timestamp{"2024-02-29"}},
      {"2001-12-14t21:59:43.10-05:00", Timestamp{"2001-12-14T21:59:43.100000-05:00"}},
      {"2001-12-14 21:59:43.10 -5", Timestamp{"2001-12-14T21:59:43.100000-05:00"}},
      {"2001-12-15T02:59:43.1Z", Timestamp{"2001-12-15T02:59:43.100000+00:00"}},
      {"2001-12-15 2:59:43", Timestamp{"2001-12-15T02:59:43"}},
      {"2001-1-5 10:00:00.0000001", Timestamp{"2001-01-05T10:00:00"}},
      {"2024-1-5", "2024-1-5"},
      {"12:30:00", 45000},
      {"'yes'", "yes"},
      {"\"1\"", "1"},
      {"'~'", "~"},
      {"''", ""},
      {"\"2024-01-31\"", "2024-01-31"},
      {"!!str 123", "123"},
      {"!!str", ""},
      {"! 12", "12"},
      {"!!int '42'", 42},
      {"!!float 1", 1.0},
      {"!!bool 'yEs'", true},
      {"!!null x", nullptr},
      {"!!timestamp 2024-01-31", Timestamp{"2024-01-31"}},
      {"\"a\\x85b\\u2028\\P\\N\\_\"",
       "a\xc2\x85"
       "b\xe2\x80\xa8\xe2\x80\xa9\xc2\x85\xc2\xa0"},
      {"plain text with spaces", "plain text with spaces"},
      {"plain\n  folded", "plain folded"},
      {"|\n  123\n", "123\n"},
      {">-\n  yes\n", "yes"},
  };
  // scalar is called again inside the message so that the printed got-value is the one that
  // failed; the text is echoed because many cases differ only in case or quoting.
  for (const auto& c : cases) {
    EXPECT_EQ(scalar(c.text), c.expected)
        << "text: " << c.text << "\n got " << describe(scalar(c.text)) << "\n want "
        << describe(c.expected);
  }
  // NaN is checked by kind and std::isnan, not in the table, because a NaN double compares unequal
  // to itself.
  const PlainValue nan = scalar(".NaN");
  ASSERT_TRUE(nan.is<double>());
  EXPECT_TRUE(std::isnan(nan.as<double>()));
}

// The 342-byte alias bomb: nine levels of nine aliases each, 9^9 texts when expanded.
std::string billion_laughs() {
  // Level a holds nine texts; every later line lists nine aliases to the level before.
  std::string text =
      "a: &a [\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\"]\n";
  // Eight more levels, b to i, each nine times the size of the one before, are what the reader
  // must refuse before expanding.
  for (char level = 'b'; level <= 'i'; ++level) {
    // level - 1 gives the previous letter, so line b refers to *a, line c to *b, and so on.
    const std::string alias = std::string("*") + static_cast<char>(level - 1);
    text += fmt::format("{}: &{} [{}]\n", level, level,
                        fmt::join(std::vector<std::string>(9, alias), ","));
  }
  return text;
}

// Each case gives the document and a part of the expected message; matching on a substring lets
// some cases pin only the distinctive text, while others pin line and column too.
TEST(YamlReader, RejectsUnreadableDocuments) {
  // The errors covered are two documents in one text, tags other than the core ones, bad syntax,
  // impossible dates such as February 30 or hour 24, malformed numbers, tagged scalars that do not
  // parse as their tag, and tags placed on the wrong node kind. Also covered are self-referring or
  // undefined aliases, nesting over 1000 levels, the alias budget, and a non-mapping merge key or
  // a non-scalar mapping key. Shorthand tags appear in messages in their expanded tag:yaml.org
  // form.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a: 1\n---\nb: 2\n", "YAML: expected a single document, found 2"},
      {"name: !foo x\n", "YAML: line 1, column 7: unsupported tag \"!foo\""},
      {"name: !!binary aGVsbG8=\n", "unsupported tag \"tag:yaml.org,2002:binary\""},
      {"name: !!python/object:os.system x\n", "unsupported tag"},
      {"name: !!set {a: null}\n", "unsupported tag \"tag:yaml.org,2002:set\" on a mapping"},
      {"name: !custom [1]\n", "unsupported tag \"!custom\" on a sequence"},
      {"!local\nname: x\n", "unsupported tag \"!local\" on a mapping"},
      {"name: [\n", "YAML: line 2, column 1: did not find expected node content"},
      {",", "YAML: line 1, column 1: did not find expected node content"},
      {"name: 2024-02-30\n", "YAML: line 1, column 7: invalid date or time \"2024-02-30\""},
      {"name: 2024-01-31 24:00:00\n", "invalid date or time"},
      {"name: 0b_\n", "invalid number \"0b_\""},
      {"name: !!int abc\n", "invalid integer \"abc\""},
      {"name: !!bool maybe\n", "invalid boolean \"maybe\""},
      {"name: !!float x\n", "invalid float \"x\""},
      {"name: !!seq x\n", "tag \"tag:yaml.org,2002:seq\" on a scalar"},
      {"a: &x [*x]\n", "YAML: line 1, column 8: recursive alias \"x\""},
      {"a: *x\n", "YAML: line 1, column 4: undefined alias \"x\""},
      {std::string(1002, '['), "YAML: line 1, column 1002: nested deeper than 1000 levels"},
      {billion_laughs(), "YAML: line 5, column 8: aliases expand to more than 10000 nodes"},
      {"a:\n  <<: 3\n", "a merge key takes a mapping or a list of mappings"},
      {"[1]: x\n", "a mapping key must be a scalar"},
  };
  // SCOPED_TRACE adds the offending text to any failure, since the messages alone do not always
  // say which case failed.
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE("text: " + text);
    EXPECT_THROW_THAT(yaml_to_plain(text), YamlError, HasSubstr(message));
  }
}

TEST(YamlReader, ExpandsAliasesWithinTheirBudget) {
  // Aliases may add max(10,000, 100 x the document's own nodes) nodes. Levels of ten aliases to
  // the level before: two levels add 1,220 nodes, three add 12,330 to a document of 49 nodes.
  const auto levels = [](int n) {
    std::string text = "l0: &l0 [x, x, x, x, x, x, x, x, x, x]\n";
    for (int i = 1; i <= n; ++i) {
      text +=
          fmt::format("l{}: &l{} [{}]\n", i, i,
                      fmt::join(std::vector<std::string>(10, fmt::format("*l{}", i - 1)), ", "));
    }
    return text;
  };
  // Two levels stay under budget, and the deepest expansion, the last element of the last alias,
  // must still equal the original list of ten texts.
  EXPECT_EQ(yaml_to_plain(levels(2)).find("l2")->as<List>()[9].as<List>()[9],
            PlainValue(List(10, "x")));
  EXPECT_THROW_MSG(yaml_to_plain(levels(3)), YamlError,
                   "YAML: line 4, column 45: aliases expand to more than 10000 nodes; the "
                   "document is refused");
  // One anchor of 100 nodes used 300 times: 30,000 nodes from aliases in a document of 407.
  std::string text =
      fmt::format("base: &b [{}]\nuses: [*b", fmt::join(std::vector<std::string>(99, "x"), ","));
  // 300 aliases to a 100-node list add 30,000 nodes, under the budget of 100×407 = 40,700. The
  // 10,000 floor does not apply here, because the document's own size raises the budget.
  for (int i = 1; i < 300; ++i) text += ", *b";
  const PlainValue doc = yaml_to_plain(text + "]\n");
  ASSERT_EQ(doc.find("uses")->as<List>().size(), 300u);
  // An expanded alias must equal the anchored node itself.
  EXPECT_EQ(doc.find("uses")->as<List>()[299], *doc.find("base"));
}

// The document covers anchors, aliases, a merge of two mappings, an explicit key after a merge, a
// repeated key, a quoted key and a null key.
TEST(YamlReader, ResolvesAliasesMergeKeysAndRepeatedKeys) {
  const PlainValue doc = yaml_to_plain(R"(
base: &base {a: 1, b: 2}
other: &other {b: 20, c: 30}
merged:
  <<: [*base, *other]
  c: 3
copy: *base
repeated: first
repeated: last
"quoted key": 1
~: null key
)");
  // The expected merged mapping shows the precedence. b comes from the first merged mapping (2,
  // not 20), and the explicit c: 3 beats the merged 30. A repeated key keeps its last value, and
  // the null key ~ becomes the empty-text key.
  const PlainValue expected = Map{
      {"base", Map{{"a", 1}, {"b", 2}}},
      {"other", Map{{"b", 20}, {"c", 30}}},
      {"merged", Map{{"a", 1}, {"b", 2}, {"c", 3}}},
      {"copy", Map{{"a", 1}, {"b", 2}}},
      {"repeated", "last"},
      {"quoted key", 1},
      {"", "null key"},
  };
  EXPECT_EQ(doc, expected) << plain_to_json(doc);
  // An empty document, or one holding only a comment, reads as the default PlainValue rather than
  // failing.
  EXPECT_EQ(yaml_to_plain(""), PlainValue());
  EXPECT_EQ(yaml_to_plain("# only a comment\n"), PlainValue());
}

// Validates `yaml` as the record named `record`; returns the error text, or "" when valid.
std::string validation_error(const std::string& record, const std::string& yaml) {
  // The map is built once on first call. An unknown record name makes at() throw
  // std::out_of_range, which the function does not catch.
  static const std::map<std::string, std::function<void(const PlainValue&)>> kValidators = {
      {"BaseTable", [](const PlainValue& p) { BaseTable::from_plain(p); }},
      {"PrimaryKey", [](const PlainValue& p) { PrimaryKey::from_plain(p); }},
      {"CortexSearchService", [](const PlainValue& p) { CortexSearchService::from_plain(p); }},
      {"Dimension", [](const PlainValue& p) { Dimension::from_plain(p); }},
      {"TimeDimension", [](const PlainValue& p) { TimeDimension::from_plain(p); }},
      {"Fact", [](const PlainValue& p) { Fact::from_plain(p); }},
      {"Metric", [](const PlainValue& p) { Metric::from_plain(p); }},
      {"Filter", [](const PlainValue& p) { Filter::from_plain(p); }},
      {"RelationshipColumn", [](const PlainValue& p) { RelationshipColumn::from_plain(p); }},
      {"Relationship", [](const PlainValue& p) { Relationship::from_plain(p); }},
      {"LogicalTable", [](const PlainValue& p) { LogicalTable::from_plain(p); }},
      {"SemanticModel", [](const PlainValue& p) { SemanticModel::from_plain(p); }},
  };
  try {
    // Only ValidationError is turned into text; a YamlError from reading propagates and fails the
    // calling test outright.
    kValidators.at(record)(yaml_to_plain(yaml));
    return "";
  } catch (const qsa::ValidationError& e) {
    return e.what();
  }
}

TEST(SemanticModelValidation, AcceptsAndRejectsByFieldRules) {
  struct Case {
    std::string record;
    std::string yaml;
    std::string error;  // empty when valid
  };
  // The prefix is left open; each case appends its own last fields and the closing brace.
  const std::string rel = "{name: r, left_table: a, right_table: b, relationship_columns: [], ";
  const std::string dim = "{name: d, expr: e, data_type: VARCHAR, ";
  // Rules pinned here: null counts as missing for a required field, and unknown keys are ignored
  // at any depth. Enumerations match their lower-case spelling exactly. Text fields refuse
  // integers, booleans, floats and timestamps, so quoting is needed. Booleans accept YAML 1.1
  // words such as Off or YES but not text or integers. Sample values take any kind. BaseTable
  // needs the key schema, not schema_name. The Metric and Filter cases show those records accept
  // the unique and data_type values given without an error.
  const std::vector<Case> cases = {
      {"BaseTable", "{database: d, schema: s, table: t}", ""},
      {"BaseTable", "{database: d, schema_name: s, table: t}",
       "1 validation error for BaseTable\n  schema: field required"},
      {"BaseTable", "{database: null, schema: s, table: t}",
       "1 validation error for BaseTable\n  database: field required"},
      {"CortexSearchService", "{service: svc, schema_name: s}", ""},
      {"CortexSearchService", "{schema: s}",
       "1 validation error for CortexSearchService\n  service: field required"},
      {"Relationship", rel + "join_type: left_outer, relationship_type: many_to_one}", ""},
      {"Relationship", rel + "join_type: inner, relationship_type: one_to_one}", ""},
      {"Relationship", rel + "join_type: LEFT_OUTER, relationship_type: many_to_one}",
       "1 validation error for Relationship\n  join_type: expected one of 'left_outer', "
       "'inner', got \"LEFT_OUTER\""},
      {"Relationship", rel + "join_type: inner, relationship_type: many_to_many}",
       "1 validation error for Relationship\n  relationship_type: expected one of "
       "'many_to_one', 'one_to_one', got \"many_to_many\""},
      {"Relationship", rel + "join_type: inner, relationship_type: ''}",
       "1 validation error for Relationship\n  relationship_type: expected one of "
       "'many_to_one', 'one_to_one', got \"\""},
      {"Relationship", rel + "join_type: 1, relationship_type: one_to_one}",
       "1 validation error for Relationship\n  join_type: expected one of 'left_outer', "
       "'inner', got integer"},
      {"Relationship",
       "{name: r, left_table: a, right_table: b, join_type: inner, "
       "relationship_type: one_to_one, relationship_columns: [{left_column: x}]}",
       "1 validation error for Relationship\n  relationship_columns.0.right_column: field "
       "required"},
      {"SemanticModel", "{name: m, tables: []}", ""},
      {"SemanticModel", "{name: m}",
       "1 validation error for SemanticModel\n  tables: field required"},
      {"SemanticModel", "{name: m, tables: null}",
       "1 validation error for SemanticModel\n  tables: field required"},
      {"SemanticModel", "{name: m, tables: [], unknown: {deep: [1]}}", ""},
      {"SemanticModel", "{name: m, tables: {}}",
       "1 validation error for SemanticModel\n  tables: expected a list, got mapping"},
      {"SemanticModel", "[name, m]",
       "1 validation error for SemanticModel\n  (root): expected a mapping, got list"},
      {"SemanticModel", "just text",
       "1 validation error for SemanticModel\n  (root): expected a mapping, got text"},
      {"SemanticModel", "",
       "1 validation error for SemanticModel\n  (root): expected a mapping, got null"},
      {"Dimension", dim + "bogus: 1}", ""},
      {"Dimension", "{name: 2024, expr: e, data_type: VARCHAR}",
       "1 validation error for Dimension\n  name: expected text, got integer"},
      {"Dimension", "{name: '2024', expr: e, data_type: VARCHAR}", ""},
      {"Dimension", "{name: yes, expr: 1.5, data_type: 2024-01-31}",
       "3 validation errors for Dimension\n  name: expected text, got boolean\n"
       "  expr: expected text, got float\n  data_type: expected text, got timestamp"},
      {"Dimension", dim + "description: 2024-01-31}",
       "1 validation error for Dimension\n  description: expected text, got timestamp"},
      {"Dimension", dim + "description: '2024-01-31'}", ""},
      {"Dimension", dim + "unique: 1}",
       "1 validation error for Dimension\n  unique: expected a boolean, got integer"},
      {"Dimension", dim + "unique: 'true'}",
       "1 validation error for Dimension\n  unique: expected a boolean, got text"},
      {"Dimension", dim + "unique: Off, is_enum: YES}", ""},
      {"Dimension", dim + "synonyms: one}",
       "1 validation error for Dimension\n  synonyms: expected a list, got text"},
      {"Dimension", dim + "synonyms: [a, 2]}",
       "1 validation error for Dimension\n  synonyms.1: expected text, got integer"},
      {"Dimension", dim + "sample_values: [1, a, null, true, 2024-01-31, [x], {k: v}]}", ""},
      {"Dimension", dim + "sample_values: 1}",
       "1 validation error for Dimension\n  sample_values: expected a list, got integer"},
      {"Dimension", dim + "cortex_search_service: {service: 1}}",
       "1 validation error for Dimension\n  cortex_search_service.service: expected text, got "
       "integer"},
      {"Metric", "{name: m, expr: e, data_type: NUMBER, unique: not-a-boolean}", ""},
      {"Filter", "{name: f, expr: e, data_type: 5}", ""},
      {"PrimaryKey", "{columns: ID}",
       "1 validation error for PrimaryKey\n  columns: expected a list, got text"},
      {"PrimaryKey", "{columns: {a: b}}",
       "1 validation error for PrimaryKey\n  columns: expected a list, got mapping"},
      {"TimeDimension", "{name: t, expr: e}",
       "1 validation error for TimeDimension\n  data_type: field required"},
      {"Fact", "{name: f, expr: e, data_type: NUMBER, description: null}", ""},
      {"RelationshipColumn", "{left_column: a, right_column: [b]}",
       "1 validation error for RelationshipColumn\n  right_column: expected text, got list"},
  };
  // The record name and YAML go into the failure output because many rows share a record and
  // differ only in one field.
  for (const auto& c : cases) {
    EXPECT_EQ(validation_error(c.record, c.yaml), c.error) << c.record << " " << c.yaml;
  }
}

// All seven failures are collected in one exception, not stopped at the first. Within a dimension,
// synonyms is reported before unique although the YAML lists unique first, so the error order
// follows the record's fields, not the document's key order. A table that is not a mapping is
// reported at its list index.
TEST(SemanticModelValidation, ReportsEveryFailingFieldWithItsPath) {
  const std::string yaml = R"(
name: 1
tables:
  - name: t
    base_table: {database: d, schema_name: s, table: t}
    dimensions:
      - {name: d, expr: e, data_type: VARCHAR, unique: 1, synonyms: text}
  - 7
relationships:
  - {name: r, left_table: a, right_table: b, relationship_columns: [],
     join_type: LEFT_OUTER, relationship_type: many_to_many}
)";
  // FAIL() after the call makes a document that validates count as a failure, since the catch
  // alone would never run.
  try {
    SemanticModel::from_yaml(yaml);
    FAIL() << "no validation error";
  } catch (const qsa::ValidationError& e) {
    EXPECT_STREQ(e.what(),
                 "7 validation errors for SemanticModel\n"
                 "  name: expected text, got integer\n"
                 "  tables.0.base_table.schema: field required\n"
                 "  tables.0.dimensions.0.synonyms: expected a list, got text\n"
                 "  tables.0.dimensions.0.unique: expected a boolean, got integer\n"
                 "  tables.1: expected a mapping, got integer\n"
                 "  relationships.0.join_type: expected one of 'left_outer', 'inner', got "
                 "\"LEFT_OUTER\"\n"
                 "  relationships.0.relationship_type: expected one of 'many_to_one', "
                 "'one_to_one', got \"many_to_many\"");
    EXPECT_STREQ(e.kind(), "ValidationError");
  }
  // Reading errors and shape errors are separate types: two documents give YamlError, while a
  // readable list at the root gives ValidationError.
  EXPECT_THROW(SemanticModel::from_yaml("a: 1\n---\nb: 2\n"), YamlError);
  EXPECT_THROW(SemanticModel::from_yaml("- 1\n- 2\n"), qsa::ValidationError);
}

// Validation must keep each value as given, not just accept it.
TEST(SemanticModelValidation, HoldsTheGivenValues) {
  const auto base = BaseTable::from_plain(yaml_to_plain("{database: d, schema: s, table: t}"));
  EXPECT_EQ(base, (BaseTable{"d", "s", "t"}));

  const auto service =
      CortexSearchService::from_plain(yaml_to_plain("{service: x, schema_name: s}"));
  EXPECT_EQ(service.service, "x");
  // The key schema_name in the input leaves this field unset, matching the earlier validation case
  // where only schema was read.
  EXPECT_FALSE(service.schema_name.has_value());

  // description: null leaves the field absent, and unset optional fields stay nullopt. The unknown
  // key extra is dropped, and sample values keep their read kinds, timestamp included.
  const auto dimension = Dimension::from_plain(yaml_to_plain(
      "{name: d, expr: e, data_type: VARCHAR, unique: false, description: null, extra: 1,"
      " sample_values: [3, text, null, true, 2.5, 2024-01-31]}"));
  ASSERT_TRUE(dimension.unique.has_value());
  EXPECT_FALSE(*dimension.unique);
  EXPECT_FALSE(dimension.description.has_value());
  EXPECT_FALSE(dimension.synonyms.has_value());
  EXPECT_FALSE(dimension.is_enum.has_value());
  EXPECT_EQ(dimension.sample_values,
            (std::vector<PlainValue>{3, "text", nullptr, true, 2.5, Timestamp{"2024-01-31"}}));

  // The relationship column of an LLM answer arrives as JSON.
  const auto column = RelationshipColumn::from_plain(PlainValue::from_json(
      nlohmann::ordered_json::parse(R"({"left_column": "A", "right_column": "B", "x": 1})")));
  EXPECT_EQ(column, (RelationshipColumn{"A", "B"}));

  // A relationship naming a table that does not exist still validates; fields are checked one by
  // one, not against each other.
  const auto model = SemanticModel::from_yaml(
      "name: m\ntables: []\nrelationships:\n  - {name: r, left_table: nowhere, right_table: b,"
      " relationship_columns: [], join_type: inner, relationship_type: one_to_one}\n");
  ASSERT_TRUE(model.relationships.has_value());
  EXPECT_EQ(model.relationships->at(0).left_table, "nowhere");
  EXPECT_EQ(model.relationships->at(0).join_type, JoinType::kInner);
  EXPECT_EQ(model.relationships->at(0).relationship_type, RelationshipType::kOneToOne);
  // to_json with no arguments writes compact JSON and keeps an absent description as null.
  EXPECT_EQ(model.to_json(), R"({"name":"m","description":null,"tables":[],"relationships":)"
                             R"([{"name":"r","left_table":"nowhere","right_table":"b",)"
                             R"("relationship_columns":[],"join_type":"inner",)"
                             R"("relationship_type":"one_to_one"}]})");
}

// A model like the generator makes: one table without primary key, facts empty, a dimension with
// unique false and an empty description.
SemanticModel generated_model() {
  // Tables are held by shared_ptr, so copies of a model share their tables;
  // ModelSeesLaterChangesToASharedTable depends on this.
  auto table = std::make_shared<LogicalTable>();
  table->name = "orders";
  table->base_table = BaseTable{"DB", "S", "ORDERS"};
  // The positional fields are name, expr, data_type, synonyms, description, unique, sample_values,
  // cortex_search_service and is_enum, the order in which the table JSON writes them.
  table->dimensions =
      std::vector<Dimension>{Dimension{"status", "STATUS", "VARCHAR", {}, "", false, {}, {}, {}}};
  table->facts = std::vector<Fact>{};
  SemanticModel model;
  model.name = "m";
  model.tables = {table};
  model.relationships = std::vector<Relationship>{};
  return model;
}

// The model forms drop only nullopt fields. An empty description, unique false and empty lists for
// facts and relationships are all written.
TEST(SemanticModelForms, WriteKeysInOrderAndLeaveOutOnlyAbsentFields) {
  const SemanticModel model = generated_model();
  EXPECT_EQ(model.to_yaml(), R"(name: m
tables:
  - name: orders
    base_table:
      database: DB
      schema: S
      table: ORDERS
    dimensions:
      - name: status
        expr: STATUS
        data_type: VARCHAR
        description: ""
        unique: false
    facts: []
relationships: []
)");
  // The second argument leaves out absent fields; std::nullopt as indent gives compact output with
  // no spaces.
  EXPECT_EQ(model.to_json(std::nullopt, true),
            R"({"name":"m","tables":[{"name":"orders","base_table":{"database":"DB",)"
            R"("schema":"S","table":"ORDERS"},"dimensions":[{"name":"status","expr":"STATUS",)"
            R"("data_type":"VARCHAR","description":"","unique":false}],"facts":[]}],)"
            R"("relationships":[]})");
  EXPECT_EQ(model.to_json(2, true), R"({
  "name": "m",
  "tables": [
    {
      "name": "orders",
      "base_table": {
        "database": "DB",
        "schema": "S",
        "table": "ORDERS"
      },
      "dimensions": [
        {
          "name": "status",
          "expr": "STATUS",
          "data_type": "VARCHAR",
          "description": "",
          "unique": false
        }
      ],
      "facts": []
    }
  ],
  "relationships": []
})");
  // A table written by itself keeps every field, with null for absent ones, unlike the model forms
  // above.
  EXPECT_EQ(model.tables[0]->to_json(2), R"({
  "name": "orders",
  "description": null,
  "base_table": {
    "database": "DB",
    "schema": "S",
    "table": "ORDERS"
  },
  "primary_key": null,
  "dimensions": [
    {
      "name": "status",
      "expr": "STATUS",
      "data_type": "VARCHAR",
      "synonyms": null,
      "description": "",
      "unique": false,
      "sample_values": null,
      "cortex_search_service": null,
      "is_enum": null
    }
  ],
  "time_dimensions": null,
  "facts": [],
  "metrics": null,
  "filters": null
})");
  EXPECT_EQ(to_json(model.tables),
            R"([{"name":"orders","description":null,"base_table":{"database":"DB",)"
            R"("schema":"S","table":"ORDERS"},"primary_key":null,"dimensions":[{"name":"status",)"
            R"("expr":"STATUS","data_type":"VARCHAR","synonyms":null,"description":"",)"
            R"("unique":false,"sample_values":null,"cortex_search_service":null,)"
            R"("is_enum":null}],"time_dimensions":null,"facts":[],"metrics":null,)"
            R"("filters":null}])");
  // A list of tables held by value writes the same JSON as the model's list of shared pointers.
  EXPECT_EQ(to_json(std::vector<LogicalTable>{*model.tables[0]}), to_json(model.tables));
  // An empty list is written as [] even when an indent is given.
  EXPECT_EQ(to_json(std::vector<LogicalTable>{}, 2), "[]");
}

// A description read as null is absent in both the YAML and the indented JSON model forms, but is
// written as null by the table-level writers.
TEST(SemanticModelForms, NullDescriptionFromYamlIsAbsentInModelFormsAndNullInTableForms) {
  const auto model = SemanticModel::from_yaml(R"(
name: m
tables:
  - name: t
    description: null
    base_table: {database: d, schema: s, table: t}
)");
  EXPECT_EQ(model.to_yaml(),
            "name: m\ntables:\n  - name: t\n    base_table:\n      database: d\n      schema: s\n"
            "      table: t\n");
  EXPECT_THAT(model.to_json(std::nullopt, true), Not(HasSubstr("description")));
  EXPECT_THAT(model.to_json(2, true), Not(HasSubstr("description")));
  EXPECT_THAT(model.tables[0]->to_json(2), HasSubstr("\"description\": null"));
  EXPECT_THAT(to_json(model.tables), HasSubstr("\"description\":null"));
  // Every form writes the base-table key schema, never schema_name, whatever the C++ field is
  // called.
  for (const auto& text :
       {model.to_yaml(), model.to_json(std::nullopt, true), model.to_json(2, true),
        model.tables[0]->to_json(2), to_json(model.tables)}) {
    EXPECT_THAT(text, HasSubstr("schema"));
    EXPECT_THAT(text, Not(HasSubstr("schema_name")));
  }
}

// Timestamps in sample values are read as Timestamp, but every writer turns them into quoted text.
TEST(SemanticModelForms, DatesInSampleValuesBecomeTextAndNonAsciiStaysUtf8) {
  const auto model = SemanticModel::from_yaml(R"(
name: café
tables:
  - name: t
    base_table: {database: d, schema: s, table: t}
    dimensions:
      - name: d
        expr: e
        data_type: DATE
        sample_values: [2024-01-31, 2024-01-31 10:20:30Z, "2024-02-01", 1.0e+20, .inf]
)");
  // Plain dates, dates with a time and quoted dates end up as three different values once read.
  const auto& samples = *model.tables[0]->dimensions->at(0).sample_values;
  EXPECT_EQ(samples[0], PlainValue(Timestamp{"2024-01-31"}));
  EXPECT_EQ(samples[1], PlainValue(Timestamp{"2024-01-31T10:20:30+00:00"}));
  EXPECT_EQ(samples[2], PlainValue("2024-02-01"));

  // In YAML, 1.0e+20 keeps its dot and .inf stays .inf, so both read back as floats.
  const std::string yaml = model.to_yaml();
  EXPECT_THAT(yaml, HasSubstr(R"(        sample_values:
          - "2024-01-31"
          - "2024-01-31T10:20:30+00:00"
          - "2024-02-01"
          - 1.0e+20
          - .inf
)"));
  // Read again, the quoted dates are text, so the first write loses the timestamp kind. Writing
  // the reread model then gives the same YAML byte for byte.
  const auto again = SemanticModel::from_yaml(yaml);
  EXPECT_EQ(again.tables[0]->dimensions->at(0).sample_values->at(0), PlainValue("2024-01-31"));
  EXPECT_EQ(again.to_yaml(), yaml);

  // JSON writes 1.0e+20 as 1e+20 and the infinity as null. The model name's non-ASCII letters stay
  // raw UTF-8, not escaped.
  const std::string json = model.to_json(std::nullopt, true);
  EXPECT_THAT(json, HasSubstr(R"("sample_values":["2024-01-31","2024-01-31T10:20:30+00:00",)"
                              R"("2024-02-01",1e+20,null])"));
  EXPECT_THAT(json, HasSubstr(R"({"name":"café",)"));
  // Compact JSON has no space or newline anywhere, and the first key is name.
  EXPECT_EQ(json.find_first_of(" \n"), std::string::npos);
  EXPECT_EQ(json.rfind("{\"name\":", 0), 0u);
}

// Integers outside the 64-bit range become BigInteger and are written as bare numbers in both JSON
// and YAML.
TEST(SemanticModelForms, IntegersOfAnySizeKeepTheirDigitsInEveryForm) {
  // NUMBER(38,0) columns hold integers that no 64-bit type holds; their sample values reach
  // Cortex Analyst and the model file digit for digit, and as integers, not text.
  const auto model = SemanticModel::from_yaml(R"(
name: m
tables:
  - name: t
    base_table: {database: d, schema: s, table: t}
    facts:
      - name: f
        expr: F
        data_type: NUMBER(38,0)
        sample_values: [12345678901234567890123456789012345678,
          -99999999999999999999999999999999999999, 18446744073709551615, -9223372036854775809,
          9223372036854775808, 9223372036854775807, -9223372036854775808, 0,
          0x1_0000_0000_0000_0000, 1:0:0:0:0:0:0:0:0:0:0:0, !!int 077777777777777777777777777777,
          1.5]
)");
  // Derived values in the sample list: 0x1_0000_0000_0000_0000 is 2^64 = 18446744073709551616. 1
  // followed by eleven zero fields in base 60 is 60^11 = 36279705600000000000. The !!int octal
  // text is resolved by the same rules as an untagged one.
  EXPECT_EQ(model.to_json(std::nullopt, true),
            R"({"name":"m","tables":[{"name":"t","base_table":{"database":"d","schema":"s",)"
            R"json("table":"t"},"facts":[{"name":"f","expr":"F","data_type":"NUMBER(38,0)",)json"
            R"("sample_values":[12345678901234567890123456789012345678,)"
            R"(-99999999999999999999999999999999999999,18446744073709551615,)"
            R"(-9223372036854775809,9223372036854775808,9223372036854775807,)"
            R"(-9223372036854775808,0,18446744073709551616,36279705600000000000,)"
            R"(154742504910672534362390527,1.5]}]}]})");
  EXPECT_THAT(model.to_json(2, true),
              HasSubstr("\"sample_values\": [\n"
                        "            12345678901234567890123456789012345678,\n"
                        "            -99999999999999999999999999999999999999,\n"));
  const std::string yaml = model.to_yaml();
  EXPECT_THAT(yaml, HasSubstr(R"(        sample_values:
          - 12345678901234567890123456789012345678
          - -99999999999999999999999999999999999999
          - 18446744073709551615
          - -9223372036854775809
          - 9223372036854775808
          - 9223372036854775807
          - -9223372036854775808
          - 0
          - 18446744073709551616
          - 36279705600000000000
          - 154742504910672534362390527
          - 1.5
)"));
  // Reading the written YAML gives a model equal to the first, so no digits are lost either way.
  EXPECT_EQ(SemanticModel::from_yaml(yaml), model);
}

TEST(SemanticModelForms, RelationshipWithARequiredEnumerationNeverSetIsNotWritten) {
  // Default-constructed relationships leave the required enumerations unset; only the name and one
  // enumeration are filled in.
  Relationship no_join_type{};
  no_join_type.name = "r";
  no_join_type.relationship_type = RelationshipType::kOneToOne;
  Relationship no_relationship_type{};
  no_relationship_type.name = "r";
  no_relationship_type.join_type = JoinType::kInner;
  for (const auto& [relationship, message] :
       {std::pair{no_join_type, "1 validation error for Relationship\n  join_type: field required"},
        std::pair{no_relationship_type,
                  "1 validation error for Relationship\n  relationship_type: field required"}}) {
    SemanticModel model = generated_model();
    // relationships is an optional vector, already set by generated_model, so it can be appended
    // to through ->.
    model.relationships->push_back(relationship);
    // Every writer, for the whole model or for the relationship alone, must throw the same
    // field-required error rather than write an incomplete relationship.
    const std::vector<std::function<std::string()>> writers = {
        [&] { return model.to_yaml(); }, [&] { return model.to_json(std::nullopt, true); },
        [&] { return model.to_json(2, true); }, [&] { return relationship.to_json(); }};
    for (const auto& write : writers) {
      EXPECT_THAT(write, ::testing::ThrowsMessage<qsa::ValidationError>(::testing::StrEq(message)));
    }
  }
}

// A change made through the shared pointer after the model was built shows up in its output.
TEST(SemanticModelForms, ModelSeesLaterChangesToASharedTable) {
  SemanticModel model = generated_model();
  const std::shared_ptr<LogicalTable> shared = model.tables[0];
  shared->primary_key = PrimaryKey{{"ID"}};
  EXPECT_THAT(model.to_json(std::nullopt, true), HasSubstr(R"("primary_key":{"columns":["ID"]})"));
  SemanticModel copy = generated_model();
  // A separately built model has its own table object, yet equality compares table contents: once
  // the same primary key is set on it, the two models are equal.
  EXPECT_NE(model, copy);
  copy.tables[0]->primary_key = PrimaryKey{{"ID"}};
  EXPECT_EQ(model, copy);
}

// One mapping holds each scalar kind, the extreme 64-bit integer, floats that need care, empty
// containers and awkward keys.
TEST(PlainValueWriters, WriteEveryScalarKind) {
  const PlainValue plain = Map{
      {"null", nullptr},
      {"bool", true},
      {"int", std::int64_t{-9223372036854775807 - 1}},
      {"float", 0.1},
      {"whole float", 100.0},
      {"tiny", 5e-324},
      {"empty list", List{}},
      {"empty map", Map{}},
      {"nested", List{List{1, 2}, Map{{"k", "v"}}}},
      {"", "empty key"},
      {"tab\tkey", "ünïcödé"},
  };
  // The key "null" is quoted so it does not read back as a null key. 100.0 keeps .0 and 5e-324
  // gains .0 so both read back as floats. The tab key and the non-ASCII value are double-quoted.
  EXPECT_EQ(plain_to_yaml(plain), R"("null": null
bool: true
int: -9223372036854775808
float: 0.1
whole float: 100.0
tiny: 5.0e-324
empty list: []
empty map: {}
nested:
  - - 1
    - 2
  - k: v
"": empty key
"tab\tkey": "ünïcödé"
)");
  // The YAML writer's output must read back to the very same value.
  EXPECT_EQ(yaml_to_plain(plain_to_yaml(plain)), plain);
  // JSON writes floats in their shortest form, 5e-324 without a dot, but keeps 100.0 as a float.
  EXPECT_EQ(plain_to_json(plain),
            R"({"null":null,"bool":true,"int":-9223372036854775808,"float":0.1,)"
            R"("whole float":100.0,"tiny":5e-324,"empty list":[],"empty map":{},)"
            R"("nested":[[1,2],{"k":"v"}],"":"empty key","tab\tkey":"ünïcödé"})");
  // An invalid UTF-8 byte is replaced by the same three-byte sequence in both writers, so the
  // output is always valid UTF-8.
  EXPECT_EQ(plain_to_json(PlainValue("bad \xff byte")), "\"bad \xef\xbf\xbd byte\"");
  EXPECT_EQ(plain_to_yaml(PlainValue("bad \xff byte")), "\"bad \xef\xbf\xbd byte\"\n");
}

TEST(PlainValueWriters, KeysReadBackWhateverTheirWrittenLength) {
  // The explicit "? key" form is chosen by the written length, escapes included: 300 control
  // characters are written as 1,202 bytes and 120 emoji as 1,202; 240 control characters as 962
  // stay an implicit key, and so does any key of 1,000 plain bytes.
  const std::string controls(300, '\x01');
  // 240 control characters give 240×4+2 = 962 written bytes, under the limit.
  const std::string fewer_controls(240, '\x02');
  std::string emoji;
  // 120 four-byte characters are written as 10-byte escapes, 1,200 plus two quotes, which crosses
  // the limit like the controls.
  for (int i = 0; i < 120; ++i) emoji += "\xf0\x9f\x98\x80";
  // The k keys of 1,000 and 1,001 plain bytes bracket the limit, and the longer one also carries a
  // nested value under an explicit key.
  const PlainValue plain = Map{{controls, 1},
                               {fewer_controls, 2},
                               {emoji, 3},
                               {std::string(1000, 'k'), 4},
                               {std::string(1001, 'k'), Map{{"nested", List{5}}}}};
  const std::string yaml = plain_to_yaml(plain);
  EXPECT_EQ(yaml_to_plain(yaml), plain) << yaml;
  std::vector<std::string> key_forms;
  // The loop jumps from each line start to the byte after the next newline; the writer's output
  // ends with a newline, so the last jump lands on its size and ends the loop.
  for (std::size_t at = 0; at < yaml.size(); at = yaml.find('\n', at) + 1) {
    // Lines starting with a space are nested content and lines starting with ':' are the values of
    // explicit keys; only top-level key lines are kept, as their first two characters.
    if (yaml[at] != ' ' && yaml[at] != ':') key_forms.push_back(yaml.substr(at, 2));
  }
  // Expected forms in insertion order: explicit key, quoted key starting with an escape, explicit
  // key, plain implicit key of k's, explicit key.
  EXPECT_THAT(key_forms, ::testing::ElementsAre("? ", "\"\\", "? ", "kk", "? "));
}

// Each <case>.yaml under tests/data/semantic_model is read and written; <case>.expected.yaml and
// <case>.expected.json (indented model form) hold what must come out.
TEST(SemanticModelFiles, ReadAndWriteAsExpected) {
  // QSA_TEST_DATA_DIR must be defined by the build for this path to compile.
  const std::filesystem::path dir = std::filesystem::path(QSA_TEST_DATA_DIR) / "semantic_model";
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const auto path = entry.path();
    const std::string name = path.filename().string();
    // Only input cases are taken; the .expected.yaml files share the extension and are skipped by
    // name.
    if (path.extension() != ".yaml" || name.find(".expected.") != std::string::npos) continue;
    ++seen;
    SCOPED_TRACE(name);
    const std::string stem = path.stem().string();
    // Reading goes through from_yaml, so an input case that fails to read or validate throws and
    // fails the test.
    const auto model = SemanticModel::from_yaml(qsa::testing::read_file(path));
    EXPECT_EQ(model.to_yaml(), qsa::testing::read_file(dir / (stem + ".expected.yaml")));
    // The expected JSON files end with a newline that to_json does not write.
    EXPECT_EQ(model.to_json(2, true) + "\n",
              qsa::testing::read_file(dir / (stem + ".expected.json")));
    // Reading the written YAML and rebuilding from the model's own plain form must give equal
    // models, so the two paths agree.
    EXPECT_EQ(SemanticModel::from_yaml(model.to_yaml()),
              SemanticModel::from_plain(model.to_plain(true)));
  }
  // A missing or emptied data directory would pass the loop without checking anything, so at least
  // two cases must be seen.
  EXPECT_GE(seen, 2);
}

}  // namespace
}  // namespace quarrix_semantic_agent
