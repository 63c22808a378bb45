// The generator's LLM inference (primary keys, relationships), relationship validation, model
// assembly and the build loop.

#include <thread>

#include "common/errors.h"
#include "generate_fixture.h"
#include "support/test_support.h"

namespace quarrix_semantic_agent::test {
namespace {

using qsa::quarrix::DatasetUrn;
using qsa::quarrix::JoinInfo;
using qsa::quarrix::QuarrixClient;
using qsa::quarrix::QueryUrn;

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

using qsa::testing::read_file;

// The answer's message content is the serialized JSON text, which the generator parses as its
// structured reply.
qsa::testing::LlmStandIn::Answer content(const json& value) {
  qsa::testing::LlmStandIn::Answer answer;
  answer.content = value.dump();
  return answer;
}

// A primary-key answer has the shape {"answer": [columns]}; the columns are not checked against
// the table.
qsa::testing::LlmStandIn::Answer keys(std::vector<std::string> columns) {
  return content({{"answer", columns}});
}

// Builds a JoinRelationship answer; the generator names the resulting relationship "<left_table>
// -> <right_table>: <description>", as the tests below expect.
qsa::testing::LlmStandIn::Answer relationship(
    const std::string& left, const std::string& right,
    std::vector<std::pair<std::string, std::string>> columns, const std::string& description = "d",
    const std::string& relationship_type = "many_to_one", const std::string& join_type = "inner") {
  json cols = json::array();
  for (const auto& [l, r] : columns) cols.push_back({{"left_column", l}, {"right_column", r}});
  return content({{"description", description},
                  {"relationship_type", relationship_type},
                  {"join_type", join_type},
                  {"left_table", left},
                  {"right_table", right},
                  {"relationship_columns", cols}});
}

// One join record: the query id becomes "urn:quarrix:query:<id>", with exactly one table URN on
// each side.
SourcedJoinInfo record(const std::string& query_id, const std::string& sql, const std::string& left,
                       const std::string& right) {
  return {QueryUrn::from_string("urn:quarrix:query:" + query_id), sql,
          JoinInfo{{urn_text(left)}, {urn_text(right)}}};
}

std::string user_content(const json& request) {
  // Message 0 is the system message and message 1 the user prompt.
  return request.at("messages").at(1).at("content").get<std::string>();
}

std::string replace(std::string_view prompt, std::string_view placeholder,
                    const std::string& value) {
  std::string text(prompt);
  // Only the first occurrence is replaced. A missing placeholder makes find return npos, and
  // replace then throws std::out_of_range.
  text.replace(text.find(placeholder), placeholder.size(), value);
  return text;
}

// Tables: a (key id), b (key id), c (no key), dup1 and dup2 (both named "dup", keys k1 and k2).
class ModelFixture : public GeneratorTest {
 protected:
  void SetUp() override {
    GeneratorTest::SetUp();
    // dup1 and dup2 share the display name "dup" but have different keys, so resolving a
    // relationship's table by name can be checked.
    serve({{"datasets",
            {dataset("a", {field("id", "NUMBER", true), field("b_id", "NUMBER")}),
             dataset("b", {field("id", "NUMBER", true), field("name", "STRING")}),
             dataset("c", {field("x", "STRING")}),
             dataset("dup1", {field("k1", "STRING", true)}, nullptr,
                     {{"name", "dup"}, {"qualifiedName", "DB.SCH.DUP1"}}),
             dataset("dup2", {field("k2", "STRING", true)}, nullptr,
                     {{"name", "dup"}, {"qualifiedName", "DB.SCH.DUP2"}})}},
           {"queries", json::array()}});
  }

  // A generator with the given tables registered (no LLM call) and one group per pair.
  std::unique_ptr<SemanticModelGenerator> with_groups(
      const std::vector<std::string>& tables,
      const std::vector<std::pair<std::string, std::string>>& groups) {
    auto g = std::make_unique<SemanticModelGenerator>(client());
    for (const auto& t : tables) Peer::register_table(*g, urn(t));
    int i = 0;
    for (const auto& [l, r] : groups) {
      // JoinedTables is a set, so pairs (a, b) and (b, a) land in one group. Each pair adds one
      // record with query ids q0, q1, … in order.
      Peer::joins(*g)
          .get_or_add(JoinedTables({urn(l), urn(r)}))
          .push_back(record("q" + std::to_string(i++), "SELECT 1", l, r));
    }
    return g;
  }

  static std::vector<std::string> names(const std::vector<Relationship>& relationships) {
    std::vector<std::string> out;
    for (const auto& r : relationships) out.push_back(r.name);
    return out;
  }
};

// ---- primary keys

class GetSemanticModel : public ModelFixture {};

TEST_F(GetSemanticModel, TableWithAKeyAsksNothing) {
  SemanticModelGenerator g(client());
  auto table = g.build_logical_table(urn("a"));
  qsa::log::Capture capture;
  // Table a has the key field id, so the key comes from the catalogue and nothing is asked or
  // logged.
  g._ensure_primary_keys(*table);
  EXPECT_EQ(table->primary_key, (PrimaryKey{.columns = {"id"}}));
  EXPECT_EQ(llm_.request_count(), 0);
  EXPECT_THAT(log_lines(capture), IsEmpty());
}

TEST_F(GetSemanticModel, KeylessTableGetsTheAnswerAsItsKey) {
  SemanticModelGenerator g(client());
  auto table = g.build_logical_table(urn("c"));
  const std::string table_json = table->to_json(2, false);
  // The answer is taken as it comes: "no_such_column" is not in table c but still becomes part of
  // the key.
  llm_.push(keys({"x", "no_such_column"}));
  qsa::log::Capture capture;
  g._ensure_primary_keys(*table);
  EXPECT_EQ(table->primary_key, (PrimaryKey{.columns = {"x", "no_such_column"}}));
  EXPECT_THAT(log_lines(capture), ElementsAre("debug Inferring primary keys for c"));

  auto requests = llm_requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["model"], "gpt-4o-mini");
  ASSERT_EQ(requests[0]["messages"].size(), 2u);
  EXPECT_EQ(requests[0]["messages"][0],
            (json{{"role", "system"}, {"content", expected_text("system_message.txt")}}));
  EXPECT_EQ(requests[0]["messages"][1]["role"], "user");
  // The prompt is the expected file with the table JSON (indent 2) in place of {logical_table}. It
  // is built while the key is still absent, hence "primary_key": null.
  EXPECT_EQ(user_content(requests[0]),
            replace(expected_text("primary_key_prompt.txt"), "{logical_table}", table_json));
  EXPECT_THAT(table_json, HasSubstr("\"primary_key\": null"));
  EXPECT_EQ(requests[0]["response_format"]["type"], "json_schema");

  // The key is present now: no second request.
  g._ensure_primary_keys(*table);
  EXPECT_EQ(llm_.request_count(), 1);
}

TEST_F(GetSemanticModel, EmptyAnswerGivesAKeyWithoutColumns) {
  SemanticModelGenerator g(client());
  auto table = g.build_logical_table(urn("c"));
  llm_.push(keys({}));
  g._ensure_primary_keys(*table);
  // An empty column list still counts as a present key, so the second call makes no request.
  EXPECT_EQ(table->primary_key, (PrimaryKey{.columns = {}}));
  g._ensure_primary_keys(*table);
  EXPECT_EQ(llm_.request_count(), 1);
}

TEST_F(GetSemanticModel, BracesInTheTableGoIntoThePromptUnchanged) {
  LogicalTable table{.name = "t{logical_table}",
                     .description = "{x} and {}",
                     .base_table = BaseTable{.database = "d", .schema_name = "s", .table = "t"}};
  llm_.push(keys({"k"}));
  SemanticModelGenerator g(client());
  // Placeholder-like text inside the table's own values is copied verbatim, because the
  // substitution happens once into the template.
  g._ensure_primary_keys(table);
  std::string sent = user_content(llm_requests().at(0));
  EXPECT_THAT(sent, HasSubstr("\"name\": \"t{logical_table}\""));
  EXPECT_THAT(sent, HasSubstr("\"description\": \"{x} and {}\""));
  // The prompt was built before the answer set the key, so the expected JSON is from a copy
  // without it.
  LogicalTable keyless = table;
  keyless.primary_key.reset();
  EXPECT_EQ(sent, replace(expected_text("primary_key_prompt.txt"), "{logical_table}",
                          keyless.to_json(2, false)));
}

TEST_F(GetSemanticModel, FailedKeyRequestLeavesTheTableWithoutKey) {
  SemanticModelGenerator g(client());
  auto table = g.build_logical_table(urn("c"));
  qsa::testing::LlmStandIn::Answer bad;
  bad.status = 400;
  bad.raw_body = R"({"error": {"message": "bad request"}})";
  llm_.push(bad);
  // The HTTP 400 answer surfaces as ServiceError before any key is set.
  EXPECT_THROW(g._ensure_primary_keys(*table), qsa::ServiceError);
  EXPECT_FALSE(table->primary_key.has_value());
}

// ---- relationship inference

TEST_F(GetSemanticModel, RelationshipPromptListsTablesInFirstSeenOrderAndDistinctExamples) {
  auto g = with_groups({"a", "b"}, {});
  const std::string long_sql = "SELECT * FROM b JOIN a ON a.b_id = b.id WHERE b.id > 10";
  const std::string short_sql = "SELECT * FROM a JOIN b ON a.b_id = b.id";
  // Records 1 and 3 repeat SQL texts, and b appears first. The expected prompt lists b before a
  // and sends each SQL once, shortest first.
  std::vector<SourcedJoinInfo> joins = {
      record("1", long_sql, "b", "a"), record("2", short_sql, "a", "b"),
      record("1", long_sql, "b", "a"), record("3", short_sql, "a", "b")};
  llm_.push(
      relationship("a", "b", {{"b_id", "id"}}, "Each a has one b.", "many_to_one", "left_outer"));
  Relationship r = g->_infer_relationship_from_joins(joins);
  EXPECT_EQ(r,
            (Relationship{.name = "a -> b: Each a has one b.",
                          .left_table = "a",
                          .right_table = "b",
                          .relationship_columns = {{.left_column = "b_id", .right_column = "id"}},
                          .join_type = JoinType::kLeftOuter,
                          .relationship_type = RelationshipType::kManyToOne}));

  auto requests = llm_requests();
  ASSERT_EQ(requests.size(), 1u);
  ASSERT_EQ(requests[0]["messages"].size(), 2u);
  EXPECT_EQ(requests[0]["messages"][0]["content"], expected_text("system_message.txt"));
  // build_logical_table returns the memoized table object, so these are the same tables the
  // generator put in the prompt.
  std::vector<std::shared_ptr<LogicalTable>> tables = {g->build_logical_table(urn("b")),
                                                       g->build_logical_table(urn("a"))};
  std::string expected =
      replace(expected_text("relationship_prompt.txt"), "{tables}", to_json(tables));
  expected = replace(
      expected, "{example_sqls}",
      "<example_sql>" + short_sql + "</example_sql>\n<example_sql>" + long_sql + "</example_sql>");
  EXPECT_EQ(user_content(requests[0]), expected);
  EXPECT_EQ(requests[0]["response_format"]["json_schema"]["name"], "JoinRelationship");
  // The tables came from the memo: no second catalogue read.
  EXPECT_EQ(reads("getDataset", urn_text("a")), 1u);
}

TEST_F(GetSemanticModel, SelfJoinListsOneTableAndTheAnswerIsTakenAsItComes) {
  auto g = with_groups({"a"}, {});
  // Neither "zzz" nor column "nope" exists in the prompt's tables; the relationship is built from
  // the answer as it stands.
  llm_.push(relationship("zzz", "a", {{"nope", "id"}}, "", "one_to_one", "inner"));
  Relationship r = g->_infer_relationship_from_joins({record("1", "SELECT 1", "a", "a")});
  EXPECT_EQ(r.name, "zzz -> a: ");
  EXPECT_EQ(r.left_table, "zzz");
  EXPECT_EQ(r.relationship_type, RelationshipType::kOneToOne);
  EXPECT_EQ(r.join_type, JoinType::kInner);
  std::string sent = user_content(llm_requests().at(0));
  EXPECT_THAT(sent, HasSubstr("<logical_tables>\n" +
                              to_json(std::vector{g->build_logical_table(urn("a"))}) +
                              "\n</logical_tables>"));
  // The template's wording stays the same when a self-join lists just one table.
  EXPECT_THAT(sent, HasSubstr("Given the following two tables"));
}

TEST_F(GetSemanticModel, ExampleSqlsStopAtTheFirstTextOverTheTokenBudget) {
  // " x" costs one token per repetition (checked below), so texts of known token counts are
  // easy to make.
  auto words = [](std::size_t n) {
    std::string text = "SELECT";
    for (std::size_t i = 0; i < n; ++i) text += " x";
    return text;
  };
  // base is the token cost of "SELECT" alone; words(n) then costs base + n tokens.
  const std::size_t base = _token_count(words(0));
  ASSERT_EQ(_token_count(words(1000)), base + 1000);
  const std::string first = words(100);
  const std::size_t first_count = _token_count(first);
  auto sent_examples = [&](std::vector<std::string> texts) {
    auto g = with_groups({"a", "b"}, {});
    llm_.push(relationship("a", "b", {}));
    std::vector<SourcedJoinInfo> joins;
    // Records are added in reverse order, so the examples' order in the prompt comes from the
    // generator, not the input.
    for (std::size_t i = texts.size(); i-- > 0;) {
      joins.push_back(record(std::to_string(i), texts[i], "a", "b"));
    }
    g->_infer_relationship_from_joins(joins);
    std::string sent = user_content(llm_requests().back());
    // 15 is the length of "<example_sqls>\n"; the result is the text between the opening and
    // closing tags.
    std::size_t from = sent.find("<example_sqls>\n") + 15;
    return sent.substr(from, sent.find("\n</example_sqls>") - from);
  };

  // A text that brings the total to exactly the budget is taken; one more token is not.
  const std::string exact = words(MAX_TOKENS_EXAMPLE_SQL - first_count - base);
  ASSERT_EQ(first_count + _token_count(exact), MAX_TOKENS_EXAMPLE_SQL);
  const std::string one_more = exact + " y";
  EXPECT_EQ(sent_examples({first, exact, one_more}),
            "<example_sql>" + first + "</example_sql>\n<example_sql>" + exact + "</example_sql>");

  // After the first text over the budget nothing is taken, not even a longer text with few
  // tokens that would still fit.
  const std::string over = words(MAX_TOKENS_EXAMPLE_SQL);
  // dashes is longer in characters than over, so it sorts after it, yet it has few tokens. It is
  // still left out because taking stops at over.
  const std::string dashes(over.size() + 10, '-');
  ASSERT_LT(first_count + _token_count(dashes), MAX_TOKENS_EXAMPLE_SQL);
  EXPECT_EQ(sent_examples({first, over, dashes}), "<example_sql>" + first + "</example_sql>");
}

TEST_F(GetSemanticModel, NoExampleWhenEvenTheShortestIsOverBudget) {
  std::string huge = "SELECT";
  for (std::size_t i = 0; i < MAX_TOKENS_EXAMPLE_SQL; ++i) huge += " x";
  auto g = with_groups({"a", "b"}, {});
  llm_.push(relationship("a", "b", {}));
  // The only example alone costs base + MAX tokens, which is over the budget, so the list is
  // empty.
  g->_infer_relationship_from_joins({record("1", huge, "a", "b")});
  std::vector<std::shared_ptr<LogicalTable>> tables = {g->build_logical_table(urn("a")),
                                                       g->build_logical_table(urn("b"))};
  // "<example_sqls>" and "</example_sqls>" with one empty line between them.
  EXPECT_EQ(user_content(llm_requests().at(0)),
            replace(replace(expected_text("relationship_prompt.txt"), "{tables}", to_json(tables)),
                    "{example_sqls}", ""));
}

TEST_F(GetSemanticModel, AnswerThatDoesNotFitTheSchemaFails) {
  auto g = with_groups({"a", "b"}, {});
  // The answer lacks the required relationship fields and fails schema validation with
  // ValidationError.
  llm_.push(content({{"description", "d"}}));
  EXPECT_THROW(g->_infer_relationship_from_joins({record("1", "SELECT 1", "a", "b")}),
               qsa::ValidationError);
}

// ---- validation and assembly

TEST_F(GetSemanticModel, NoGroupsGiveNoRelationshipsAndAnEmptyWarning) {
  auto g = with_groups({"a", "b"}, {});
  qsa::log::Capture capture;
  SemanticModel model = g->get_semantic_model();
  EXPECT_EQ(llm_.request_count(), 0);
  // The bad-relationship warning is logged even when the list is empty.
  EXPECT_THAT(log_lines(capture), ElementsAre("warning Bad relationships: []"));
  EXPECT_EQ(model.name, "semantic_model");
  EXPECT_EQ(model.description, "TODO");
  ASSERT_EQ(model.tables.size(), 2u);
  // Tables keep registration order and are the memoized objects themselves, not copies.
  EXPECT_EQ(model.tables[0].get(), g->build_logical_table(urn("a")).get());
  EXPECT_EQ(model.relationships, std::vector<Relationship>{});
}

TEST_F(GetSemanticModel, IncompleteGroupsAreSkipped) {
  auto g = with_groups({"a"}, {{"a", "b"}, {"a", "a"}});
  llm_.push(relationship("a", "a", {{"id", "id"}}));
  qsa::log::Capture capture;
  std::vector<Relationship> relationships = g->get_relationships();
  // Group {a, b} is skipped because b was never registered; the self-join {a, a} still gets its
  // LLM call.
  EXPECT_THAT(names(relationships), ElementsAre("a -> a: d"));
  EXPECT_THAT(log_lines(capture),
              ElementsAre("debug Skipping relationship between {" + urn_text("a") + ", " +
                          urn_text("b") + "} because not all tables are registered"));
}

TEST_F(GetSemanticModel, RelationshipNamingATableOutsideTheModelFailsTheBuild) {
  auto g = with_groups({"a", "b"}, {{"a", "b"}, {"b", "a"}});
  // Two groups are one set: {a, b} once. Add a self-join group for a second relationship.
  Peer::joins(*g)
      .get_or_add(JoinedTables({urn("b"), urn("b")}))
      .push_back(record("9", "SELECT 1", "b", "b"));
  llm_.push(relationship("a", "b", {{"id", "id"}}));
  // The name is the LLM's text: a control character in it is escaped in the message.
  llm_.push(relationship("b", "ghost", {{"id", "id"}}, "nowhere\nat all"));
  qsa::log::Capture capture;
  // Index 1 is the position in the relationship list. The error is thrown before the warning would
  // be logged, so no lines are captured.
  EXPECT_THROW_MSG(g->get_semantic_model(), qsa::InvalidArgument,
                   "Relationship 1 references table that is not in the semantic model: "
                   "b -> ghost: nowhere\\nat all");
  EXPECT_THAT(log_lines(capture), IsEmpty());
}

TEST_F(GetSemanticModel, RelationshipsThatBreakPrimaryKeyRulesAreDroppedAndReported) {
  // Groups: {a,b} {a,c} {b,c} {a,a} {b,b} {c,c} {dup1,dup2} {a,dup1}; one answer each.
  auto g = with_groups({"a", "b", "c", "dup1", "dup2"}, {{"a", "b"},
                                                         {"a", "c"},
                                                         {"b", "c"},
                                                         {"a", "a"},
                                                         {"b", "b"},
                                                         {"c", "c"},
                                                         {"dup1", "dup2"},
                                                         {"a", "dup1"}});
  // An empty key counts as present but contains no columns, which drives cases 0 and 5.
  g->build_logical_table(urn("b"))->primary_key = PrimaryKey{.columns = {}};
  // 0: no columns, both keys present (b's without columns): kept.
  llm_.push(relationship("a", "b", {}, "r0"));
  // 1: both tables lack a key: only the left-key message.
  llm_.push(relationship("c", "c", {{"x", "x"}}, "r1"));
  // 2: the right table lacks a key.
  llm_.push(relationship("a", "c", {{"id", "x"}}, "r2"));
  // 3: p and q fail on the right, r on the left: three pairs.
  llm_.push(relationship("a", "a", {{"id", "p"}, {"id", "q"}, {"r", "id"}, {"s", "s"}}, "r3"));
  // 4: the first column fails on both sides: only the left-column message.
  llm_.push(relationship("a", "a", {{"x", "y"}}, "r4"));
  // 5: the left key has no columns.
  llm_.push(relationship("b", "a", {{"id", "id"}}, "r5"));
  // 6: "dup" is the table registered later (key k2).
  llm_.push(relationship("dup", "a", {{"k2", "id"}}, "r6"));
  // 7: with the earlier "dup" table's key, the column is not in the key.
  llm_.push(relationship("dup", "a", {{"k1", "id"}}, "r7"));
  qsa::log::Capture capture;
  SemanticModel model = g->get_semantic_model();
  // Every group gets its LLM call, whether or not its relationship is later dropped.
  EXPECT_EQ(llm_.request_count(), 8);
  EXPECT_THAT(names(*model.relationships), ElementsAre("a -> b: r0", "dup -> a: r6"));
  EXPECT_EQ(model.tables.size(), 5u);
  EXPECT_EQ(model.tables[3]->name, "dup");
  EXPECT_EQ(model.tables[4]->name, "dup");
  // The expected messages show the checking order: left key, then right key, then per column pair
  // left before right. A missing left key or a left column outside its key ends that
  // relationship's checks, which is why r3's pair (s, s) and r4's right column y give no message.
  EXPECT_THAT(
      log_lines(capture),
      ElementsAre(
          "warning Bad relationships: ["
          "(1, 'Relationship c -> c: r1 left table c has no primary key'), "
          "(2, 'Relationship a -> c: r2 right table c has no primary key'), "
          "(3, 'Relationship a -> a: r3 right table references column p that is not in the "
          "primary key'), "
          "(3, 'Relationship a -> a: r3 right table references column q that is not in the "
          "primary key'), "
          "(3, 'Relationship a -> a: r3 left table references column r that is not in the "
          "primary key'), "
          "(4, 'Relationship a -> a: r4 left table references column x that is not in the "
          "primary key'), "
          "(5, 'Relationship b -> a: r5 left table references column id that is not in the "
          "primary key'), "
          "(7, 'Relationship dup -> a: r7 left table references column k1 that is not in the "
          "primary key')]"));
}

TEST_F(GetSemanticModel, DroppingOneKeepsTheOthersInOrder) {
  // Group order follows first insertion, so the {b, a} pair adds to the first group and no fourth
  // answer is needed.
  auto g = with_groups({"a", "b"}, {{"a", "b"}, {"a", "a"}, {"b", "b"}, {"b", "a"}});
  // {a,b} and {b,a} are one group: three groups, three answers.
  llm_.push(relationship("a", "b", {{"id", "id"}}, "r0"));
  llm_.push(relationship("a", "a", {{"b_id", "id"}}, "r1"));
  llm_.push(relationship("b", "b", {{"id", "id"}}, "r2"));
  SemanticModel model = g->get_semantic_model();
  // Dropping r1 (b_id is not in a's key) leaves the other relationships in their original order.
  EXPECT_THAT(names(*model.relationships), ElementsAre("a -> b: r0", "b -> b: r2"));
}

// ---- the build loop

class Build : public ModelFixture {};

TEST_F(Build, NoStartTablesBuildsAnEmptyModel) {
  SemanticModelGenerator g(client());
  qsa::log::Capture capture;
  SemanticModel model = g.build();
  EXPECT_TRUE(model.tables.empty());
  EXPECT_EQ(model.relationships, std::vector<Relationship>{});
  EXPECT_THAT(log_lines(capture), ElementsAre("debug No more tables to add, stopping",
                                              "warning Bad relationships: []"));
  // With nothing queued, the loop stops at once and makes no catalogue read.
  EXPECT_EQ(catalogue_->request_count(), 0u);
}

TEST_F(Build, TableLimitZeroRegistersNothing) {
  SemanticModelGenerator g(client(), 0, std::vector<DatasetUrn>{urn("a")});
  qsa::log::Capture capture;
  SemanticModel model = g.build();
  EXPECT_TRUE(model.tables.empty());
  EXPECT_THAT(log_lines(capture),
              ElementsAre("debug Hit max tables, stopping", "warning Bad relationships: []"));
  EXPECT_EQ(catalogue_->request_count(), 0u);
  // The limit is checked before a candidate is taken, so a stays queued and is never read.
  EXPECT_TRUE(g._has_next_candidate());
}

TEST_F(Build, LimitReachedAsTheQueueEmpties) {
  SemanticModelGenerator g(client(), 1, std::vector<DatasetUrn>{urn("c")});
  llm_.push(keys({"x"}));
  qsa::log::Capture capture;
  SemanticModel model = g.build();
  ASSERT_EQ(model.tables.size(), 1u);
  EXPECT_EQ(model.tables[0]->primary_key, (PrimaryKey{.columns = {"x"}}));
  EXPECT_EQ(model.tables[0].get(), g.build_logical_table(urn("c")).get());
  // The key is inferred while the table registers, before the limit stops the loop; the queue
  // empties on the same step.
  EXPECT_THAT(log_lines(capture),
              ElementsAre("info Registering logical table for " + urn_text("c"),
                          "debug Building logical table for " + urn_text("c"),
                          "debug Inferring primary keys for c", "debug Hit max tables, stopping",
                          "warning Bad relationships: []"));
  EXPECT_EQ(reads("listQueries", urn_text("c")), 1u);
}

TEST_F(Build, FailedTableLeavesTheQueueAndIsNotRegistered) {
  SemanticModelGenerator g(client(), 30, std::vector<DatasetUrn>{urn("a"), urn("nowhere")});
  // a registers; nowhere is unknown to the catalogue.
  EXPECT_THROW(g.build(), qsa::LookupError);
  // The failing candidate has already left the queue and is not registered; a, registered earlier,
  // stays.
  EXPECT_FALSE(g._has_next_candidate());
  EXPECT_EQ(g.get_tables().size(), 1u);
}

TEST_F(Build, AFailedBuildsTraceSaysWhy) {
  std::vector<std::filesystem::path> before = trace_dirs();
  SemanticModelGenerator g(client(), 30, std::vector<DatasetUrn>{urn("nowhere")});
  EXPECT_THROW(g.build(), qsa::LookupError);
  std::vector<std::filesystem::path> after = trace_dirs();
  ASSERT_EQ(after.size(), before.size() + 1);
  std::filesystem::path trace;
  for (const auto& dir : after) {
    if (std::find(before.begin(), before.end(), dir) == before.end()) trace = dir;
  }
  // The trace is written even though build throws, with ERROR status and the exception recorded as
  // a span event.
  EXPECT_NE(read_file(trace / "trace_info.yaml").find("status: ERROR"), std::string::npos);
  json spans = json::parse(read_file(trace / "artifacts" / "traces.json")).at("spans");
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0]["status_code"], "ERROR");
  const std::string message = "quarrix: dataset \"" + urn_text("nowhere") + "\" not found";
  ASSERT_EQ(spans[0]["events"].size(), 1u);
  const json& event = spans[0]["events"][0];
  EXPECT_EQ(event["name"], "exception");
  EXPECT_EQ(event["attributes"]["exception.type"], "LookupError");
  EXPECT_EQ(event["attributes"]["exception.message"], message);
}

TEST_F(Build, TableNamesWithCommasAndParenthesesGoThroughTheBuild) {
  // Legal in Snowflake as a quoted name; the URN text carries the name part encoded.
  const std::string odd_name = "db.sch.odd, (x) 5%";
  const std::string odd = qsa::quarrix::dataset_urn_text("snowflake", odd_name, "PROD");
  const std::string sql = R"(SELECT * FROM a JOIN "odd, (x) 5%" o ON a.b_id = o.id)";
  json fixture = {{"datasets",
                   {dataset("a", {field("id", "NUMBER", true), field("b_id", "NUMBER")}),
                    {{"urn", odd},
                     {"properties", {{"name", "odd"}, {"qualifiedName", "DB.SCH.odd, (x) 5%"}}},
                     {"fields", {field("id", "NUMBER", true)}}}}},
                  {"queries", {query("q1", sql, {"a"})}}};
  // The odd table is added as a second subject of q1, so the join a-odd forms a group through a.
  fixture["queries"][0]["subjects"].push_back({{"dataset", odd}});
  serve(fixture);
  llm_.push(relationship("a", "odd", {{"id", "id"}}));
  SemanticModelGenerator g(client(), 30, std::vector<DatasetUrn>{urn("a")});
  SemanticModel model = g.build();

  const auto& groups = Peer::joins(g).entries();
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].first, JoinedTables({urn("a"), DatasetUrn::from_string(odd)}));
  EXPECT_EQ(groups[0].second[0].join.right_tables, std::vector<std::string>{odd});
  ASSERT_EQ(model.tables.size(), 2u);
  EXPECT_EQ(model.tables[1]->name, "odd");
  // The base table keeps the name part decoded from the URN, commas and parentheses included.
  EXPECT_EQ(model.tables[1]->base_table.table, "odd, (x) 5%");
  EXPECT_EQ(DatasetUrn::from_string(odd).name(), odd_name);
  EXPECT_EQ(model.relationships->size(), 1u);
}

TEST_F(Build, EachBuildIsOneTraceWithItsLlmSpans) {
  std::vector<std::filesystem::path> before = trace_dirs();
  SemanticModelGenerator g(client(), 30, std::vector<DatasetUrn>{urn("c"), urn("a")});
  llm_.push(keys({"x"}));
  g.build();
  std::vector<std::filesystem::path> after = trace_dirs();
  ASSERT_EQ(after.size(), before.size() + 1);
  std::filesystem::path trace;
  for (const auto& dir : after) {
    if (std::find(before.begin(), before.end(), dir) == before.end()) trace = dir;
  }
  EXPECT_EQ(read_file(trace / "tags" / "mlflow.traceName"), "build");
  json spans = json::parse(read_file(trace / "artifacts" / "traces.json")).at("spans");
  // Two spans: the build root and one LLM call for c's key. Table a has a key, and no queries
  // means no relationship calls.
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spans[0]["name"], "build");
  EXPECT_TRUE(spans[0]["parent_id"].is_null());
  EXPECT_EQ(spans[1]["parent_id"], spans[0]["context"]["span_id"]);
  EXPECT_EQ(json::parse(spans[1]["attributes"]["mlflow.spanType"].get<std::string>()), "LLM");
}

TEST_F(Build, JoinsAreGroupedByTheirTablesAndFoundOncePerRegisteredTable) {
  const std::string q1 = "SELECT * FROM a JOIN b ON a.id = b.id";
  const std::string q2 = "SELECT * FROM a JOIN b ON a.id = b.id JOIN c ON TRUE";
  serve({{"datasets",
          {dataset("a", {field("id", "NUMBER", true)}), dataset("b", {field("id", "NUMBER", true)}),
           dataset("c", {field("id", "NUMBER", true)})}},
         {"queries", {query("q1", q1, {"a", "b"}, 90), query("q2", q2, {"a", "b", "c"}, 80)}}});
  llm_.push(relationship("a", "b", {{"id", "id"}}, "one b per a", "one_to_one"));
  SemanticModelGenerator g(client(), 30, std::vector<DatasetUrn>{urn("a")});
  qsa::log::Capture capture;
  SemanticModel model = g.build();

  // q2's second join has two tables on its left: no group, and c is never asked for.
  const auto& groups = Peer::joins(g).entries();
  ASSERT_EQ(groups.size(), 1u);
  // Only the a-b join forms a group; the c join has two tables on its left.
  EXPECT_EQ(groups[0].first, JoinedTables({urn("a"), urn("b")}));
  // Found through a and again through b.
  ASSERT_EQ(groups[0].second.size(), 4u);
  EXPECT_EQ(groups[0].second[0].query_urn.to_string(), "urn:quarrix:query:q1");
  EXPECT_EQ(groups[0].second[1].query_text, q2);
  EXPECT_EQ(reads("getDataset", urn_text("c")), 0u);
  EXPECT_EQ(reads("getUsageFeatures", urn_text("c")), 0u);
  EXPECT_EQ(reads("getDataset", urn_text("a")), 1u);
  EXPECT_EQ(reads("getDataset", urn_text("b")), 1u);

  ASSERT_EQ(model.tables.size(), 2u);
  ASSERT_EQ(model.relationships->size(), 1u);
  EXPECT_EQ((*model.relationships)[0].name, "a -> b: one b per a");
  ASSERT_EQ(llm_.request_count(), 1);
  // Duplicate records add no duplicate examples: q1 and q2 appear once each, the shorter first.
  EXPECT_THAT(user_content(llm_requests()[0]),
              HasSubstr("<example_sqls>\n<example_sql>" + q1 + "</example_sql>\n<example_sql>" +
                        q2 + "</example_sql>\n</example_sqls>"));

  std::vector<std::string> lines = log_lines(capture);
  // b is reached more than once while a is processed but queued once, and exactly one skip line is
  // logged for it.
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "debug " + urn_text("b") + " already in queue, skipping"),
            1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "debug No more tables to add, stopping"), 1);
}

TEST_F(Build, BuildsOnTwoThreadsAtOnceKeepTheirOwnTracesAndModels) {
  const std::string ab = "SELECT * FROM a JOIN b ON a.id = b.id";
  const std::string bc = "SELECT * FROM b JOIN c ON b.id = c.x";
  serve({{"datasets",
          {dataset("a", {field("id", "NUMBER", true)}), dataset("b", {field("id", "NUMBER", true)}),
           dataset("c", {field("x", "STRING")})}},
         {"queries", {query("ab", ab, {"a", "b"}, 90), query("bc", bc, {"b", "c"}, 80)}}});
  // Answers chosen by prompt, so they do not depend on how the two builds interleave.
  llm_.on_prompt("\"name\": \"c\"", keys({"x"}));
  llm_.on_prompt("JOIN b ON a.id", relationship("a", "b", {{"id", "id"}}, "a-b"));
  llm_.on_prompt("JOIN c ON b.id", relationship("c", "b", {{"x", "id"}}, "c-b"));
  qsa::testing::LlmStandIn::Answer unexpected;
  unexpected.status = 400;
  unexpected.raw_body = R"({"error": {"message": "unexpected prompt"}})";
  // Any prompt that matches no rule gets a 400, so an unexpected call fails that build and lands
  // in failures.
  llm_.set_default(unexpected);

  // One metadata client shared by both, as the tool calls share it.
  const QuarrixClient shared = client();
  constexpr int kBuildsPerThread = 4;
  std::vector<std::filesystem::path> traces_before = trace_dirs();
  std::vector<std::vector<SemanticModel>> models(2);
  std::vector<std::string> failures(2);
  // Each thread runs four builds one after another from its own start table, catching errors so
  // that failures compare as data after join.
  auto run = [&](int thread) {
    try {
      for (int i = 0; i < kBuildsPerThread; ++i) {
        SemanticModelGenerator g(shared, 30, std::vector<DatasetUrn>{urn(thread == 0 ? "a" : "c")});
        models[thread].push_back(g.build());
      }
    } catch (const std::exception& error) {
      failures[thread] = error.what();
    }
  };
  std::thread first(run, 0);
  std::thread second(run, 1);
  first.join();
  second.join();
  ASSERT_EQ(failures, (std::vector<std::string>{"", ""}));

  // From a: a, b, c and the groups {a, b}, {b, c}; from c the other way round.
  const std::vector<std::vector<std::string>> tables = {{"a", "b", "c"}, {"c", "b", "a"}};
  const std::vector<std::vector<std::string>> relationships = {{"a -> b: a-b", "c -> b: c-b"},
                                                               {"c -> b: c-b", "a -> b: a-b"}};
  for (int thread = 0; thread < 2; ++thread) {
    ASSERT_EQ(models[thread].size(), static_cast<std::size_t>(kBuildsPerThread));
    for (const SemanticModel& model : models[thread]) {
      std::vector<std::string> table_names;
      for (const auto& t : model.tables) table_names.push_back(t->name);
      EXPECT_EQ(table_names, tables[thread]);
      EXPECT_EQ(names(*model.relationships), relationships[thread]);
    }
  }
  // Each build makes three calls: the key for c and one relationship per group, so 2 × 4 × 3 = 24.
  EXPECT_EQ(llm_.request_count(), 2 * kBuildsPerThread * 3);

  // Every build is its own trace holding exactly its own three LLM calls.
  std::vector<std::filesystem::path> traces;
  for (const auto& dir : trace_dirs()) {
    if (std::find(traces_before.begin(), traces_before.end(), dir) == traces_before.end()) {
      traces.push_back(dir);
    }
  }
  ASSERT_EQ(traces.size(), 2u * kBuildsPerThread);
  for (const auto& trace : traces) {
    json spans = json::parse(read_file(trace / "artifacts" / "traces.json")).at("spans");
    // Four spans per trace: the build root plus its own three LLM calls, with none taken from the
    // other thread.
    ASSERT_EQ(spans.size(), 4u) << trace;
    EXPECT_EQ(spans[0]["name"], "build");
    for (std::size_t i = 1; i < spans.size(); ++i) {
      EXPECT_EQ(spans[i]["parent_id"], spans[0]["context"]["span_id"]) << trace;
      EXPECT_EQ(json::parse(spans[i]["attributes"]["mlflow.spanType"].get<std::string>()), "LLM");
    }
  }
}

TEST_F(Build, RetailCatalogueFromOrders) {
  auto fixture =
      qsa::testing::CatalogueFixture::load(std::string(QSA_CATALOGUE_FIXTURE_DIR) + "/retail.json");
  fixture.add_query(json::parse(qsa::testing::read_file(std::string(QSA_CATALOGUE_FIXTURE_DIR) +
                                                        "/retail_instance_query.json")));
  catalogue_ = std::make_unique<qsa::testing::CatalogueStandIn>(std::move(fixture));
  catalogue_->start();
  auto retail = [](const std::string& table) {
    return "urn:quarrix:dataset:(urn:quarrix:dataPlatform:snowflake,retail.public." + table +
           ",PROD)";
  };
  // Keyless tables: products and stores. One relationship answer per group, matched on an
  // example query that only that group holds.
  llm_.on_prompt("\"name\": \"products\"", keys({"product_id"}));
  llm_.on_prompt("\"name\": \"stores\"", keys({"store_id"}));
  llm_.on_prompt("GROUP BY c.loyalty_tier",
                 relationship("orders", "customers", {{"customer_id", "customer_id"}}, "o-c"));
  llm_.on_prompt("COUNT(*) AS lines",
                 relationship("order_items", "orders", {{"order_id", "order_id"}}, "i-o"));
  llm_.on_prompt("COUNT(*) AS orders",
                 relationship("orders", "stores", {{"store_id", "store_id"}}, "o-s"));
  llm_.on_prompt("AS sales",
                 relationship("order_items", "products", {{"product_id", "product_id"}}, "i-p"));
  llm_.on_prompt("AS members",
                 relationship("customers", "stores", {{"home_store_id", "store_id"}}, "c-s"));
  llm_.on_prompt("referrer_email",
                 relationship("customers", "customers", {{"customer_id", "customer_id"}}, "c-c",
                              "one_to_one", "left_outer"));
  qsa::testing::LlmStandIn::Answer unexpected;
  unexpected.status = 400;
  unexpected.raw_body = R"({"error": {"message": "unexpected prompt"}})";
  llm_.set_default(unexpected);

  // A limit of 5 stops the build with tables still queued; the instance-qualified URNs from
  // retail-13 never register, so their group is skipped.
  std::vector<std::filesystem::path> traces_before = trace_dirs();
  // Five tables: query retail-13 names its tables with its platform instance, which the
  // catalogue does not hold; they stay queued.
  SemanticModelGenerator g(client(), 5,
                           std::vector<DatasetUrn>{DatasetUrn::from_string(retail("orders"))});
  qsa::log::Capture capture;
  SemanticModel model = g.build();

  std::vector<std::string> tables;
  for (const auto& t : model.tables) tables.push_back(t->name);
  EXPECT_THAT(tables, ElementsAre("orders", "order_items", "customers", "products", "stores"));
  EXPECT_EQ(model.tables[3]->primary_key, (PrimaryKey{.columns = {"product_id"}}));
  EXPECT_EQ(model.tables[4]->primary_key, (PrimaryKey{.columns = {"store_id"}}));
  EXPECT_EQ(model.tables[1]->primary_key, (PrimaryKey{.columns = {"order_id", "line_number"}}));
  EXPECT_EQ(model.tables[0]->base_table,
            (BaseTable{.database = "RETAIL", .schema_name = "PUBLIC", .table = "ORDERS"}));
  ASSERT_TRUE(model.relationships.has_value());
  std::vector<std::string> relationships;
  for (const auto& r : *model.relationships) relationships.push_back(r.name);
  EXPECT_THAT(relationships,
              ElementsAre("order_items -> orders: i-o", "customers -> customers: c-c"));
  // Eight calls: keys for products and stores plus six relationship groups. Four relationships are
  // dropped later, each because its left column is outside the left table's key.
  EXPECT_EQ(llm_.request_count(), 8);

  std::vector<std::string> lines = log_lines(capture);
  auto has = [&](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  EXPECT_TRUE(has("debug Hit max tables, stopping"));
  EXPECT_TRUE(
      has("debug Skipping relationship between {urn:quarrix:dataset:(urn:quarrix:"
          "dataPlatform:snowflake,retail_prod.retail.public.orders,PROD), urn:quarrix:"
          "dataset:(urn:quarrix:dataPlatform:snowflake,retail_prod.retail.public."
          "order_items,PROD)} because not all tables are registered"));
  EXPECT_TRUE(has(
      "warning Bad relationships: ["
      "(0, 'Relationship orders -> customers: o-c left table references column customer_id that "
      "is not in the primary key'), "
      "(2, 'Relationship orders -> stores: o-s left table references column store_id that is not "
      "in the primary key'), "
      "(3, 'Relationship order_items -> products: i-p left table references column product_id "
      "that is not in the primary key'), "
      "(4, 'Relationship customers -> stores: c-s left table references column home_store_id "
      "that is not in the primary key')]"));

  // One catalogue read per dataset and generator; the start table's popularity is never read.
  for (std::string table : {"orders", "order_items", "customers", "products", "stores"}) {
    EXPECT_EQ(reads("getDataset", retail(table)), 1u) << table;
    EXPECT_EQ(reads("listQueries", retail(table)), 1u) << table;
    EXPECT_EQ(reads("getUsageFeatures", retail(table)), table == "orders" ? 0u : 1u) << table;
  }

  // One trace for the build, with the eight LLM calls inside it.
  std::vector<std::filesystem::path> traces_after = trace_dirs();
  ASSERT_EQ(traces_after.size(), traces_before.size() + 1);
  std::filesystem::path trace;
  for (const auto& dir : traces_after) {
    if (std::find(traces_before.begin(), traces_before.end(), dir) == traces_before.end()) {
      trace = dir;
    }
  }
  json spans = json::parse(read_file(trace / "artifacts" / "traces.json")).at("spans");
  // Nine spans: the build root and its eight LLM children.
  ASSERT_EQ(spans.size(), 9u);
  EXPECT_EQ(spans[0]["name"], "build");
  for (std::size_t i = 1; i < spans.size(); ++i) {
    EXPECT_EQ(spans[i]["parent_id"], spans[0]["context"]["span_id"]);
    EXPECT_EQ(json::parse(spans[i]["attributes"]["mlflow.spanType"].get<std::string>()), "LLM");
  }
}

}  // namespace
}  // namespace quarrix_semantic_agent::test
