// The generator's module state, candidate queue, logical tables and join mining.

#include "common/errors.h"
#include "generate_fixture.h"
#include "quarrix/models.h"
#include "support/loopback_server.h"
#include "support/test_support.h"
#include "tokenizer/encodings.h"

namespace quarrix_semantic_agent::test {
namespace {

using qsa::quarrix::DatasetUrn;
using qsa::quarrix::JoinInfo;
using qsa::quarrix::QuarrixClient;
using qsa::quarrix::QueryUrn;

using ::testing::ElementsAre;
using ::testing::HasSubstr;

using qsa::testing::read_file;
using qsa::testing::TempDir;

// Each accessor must agree with a fresh load of the models and tokenizer. Reloading the module
// must then leave the cached query document at the same address, so the second load reuses the
// state the first one set rather than rebuilding it.
TEST(GenerateModule, LoadSetsTheModuleStateOnce) {
  EXPECT_STREQ(models().edition, qsa::quarrix::load_models().edition);
  EXPECT_EQ(models().UsageFeaturesClass, qsa::quarrix::load_models().UsageFeaturesClass);
  EXPECT_TRUE(static_cast<bool>(completion()));
  // The document held in module state is the one under the source tree's list_queries.gql,
  // compared byte for byte.
  EXPECT_EQ(_list_queries_gql(), read_file(std::string(QSA_SOURCE_DIR) +
                                           "/src/quarrix_semantic_agent/list_queries.gql"));
  // Addresses are compared, so the module must hand out the tokenizer registry's own encoding
  // object for gpt-4o-mini, not a copy of it.
  EXPECT_EQ(&_token_encoding(), &qsa::tokenizer::encoding_for_model("gpt-4o-mini"));
  // Loading the module turns the sql_parser logger down to error level.
  EXPECT_EQ(qsa::log::named("sql_parser")->level(), spdlog::level::err);
  EXPECT_TRUE(std::filesystem::is_directory(experiment_dir()));

  // The address is taken before the reload so that the check after it can tell a replaced string
  // from the same one.
  const std::string* before = &_list_queries_gql();
  load_generate_module();
  EXPECT_EQ(&_list_queries_gql(), before);
}

// The prompts are pinned to the expected text fixtures, so any change to a prompt's wording also
// needs the matching fixture file changed.
TEST(GenerateModule, ConstantsAndPrompts) {
  EXPECT_EQ(MAX_QUERY_URNS_PER_TABLE, 10);
  EXPECT_EQ(MAX_TOKENS_EXAMPLE_SQL, 15000u);
  EXPECT_EQ(SYSTEM_MESSAGE.role, "system");
  EXPECT_EQ(SYSTEM_MESSAGE.content, expected_text("system_message.txt"));
  EXPECT_EQ(PRIMARY_KEY_PROMPT, expected_text("primary_key_prompt.txt"));
  EXPECT_EQ(RELATIONSHIP_PROMPT, expected_text("relationship_prompt.txt"));
}

TEST(GenerateModule, QueryDocumentBesideTheExecutableWinsOverTheDataDirectory) {
  TempDir exe;
  TempDir data;
  // The executable directory exists but holds no list_queries.gql yet, so the data directory is
  // chosen. An empty executable path falls back the same way.
  EXPECT_EQ(query_document_path(exe.path(), data.path()), data / "list_queries.gql");
  EXPECT_EQ(query_document_path("", data.path()), data / "list_queries.gql");
  // Once the document is written beside the executable, that copy takes precedence.
  qsa::testing::write_file(exe / "list_queries.gql", "query q { x }");
  EXPECT_EQ(query_document_path(exe.path(), data.path()), exe / "list_queries.gql");
  EXPECT_EQ(read_query_document(exe / "list_queries.gql"), "query q { x }");
}

TEST(GenerateModule, UnreadableQueryDocumentFailsWithTheFileSystemError) {
  TempDir data;
  // A directory in the document's place opens like a file; it must fail as a missing file does,
  // not read as an empty document.
  std::filesystem::create_directory(data / "directory.gql");
  // Each case pairs a file name with the error code its filesystem_error must carry.
  const std::pair<std::string, std::errc> cases[] = {
      {"list_queries.gql", std::errc::no_such_file_or_directory},
      {"directory.gql", std::errc::is_a_directory},
  };
  for (const auto& [name, code] : cases) {
    SCOPED_TRACE(name);
    // The checks run only when THROWN yields the error. Both the code and the offending path must
    // come through unchanged.
    if (auto error = THROWN(read_query_document(data / name), std::filesystem::filesystem_error)) {
      EXPECT_EQ(error->code(), code);
      EXPECT_EQ(error->path1(), data / name);
    }
  }
}

TEST(GenerateModule, TokenCountsAreThoseOfTheGpt4oMiniEncoding) {
  // Counts of the reference tokenizer for gpt-4o-mini's encoding. The first text is asked again
  // while the memo holds it and once more after more than 100 other texts have pushed it out.
  const std::string first = "SELECT id, name FROM customers WHERE id = 42;";
  // Empty text costs zero tokens and must not fail.
  EXPECT_EQ(_token_count(""), 0u);
  EXPECT_EQ(_token_count(first), 12u);
  // Text holding special-token markers is counted like any other text and does not raise.
  EXPECT_EQ(_token_count("SELECT '<|endoftext|>' AS x; -- <|endofprompt|>"), 19u);
  // Asked again while the memo still holds it, the count is unchanged.
  EXPECT_EQ(_token_count(first), 12u);
  EXPECT_EQ(
      _token_count(
          "SELECT 1234567890, 3.14159, -0.000123, 1e10, 0x1F, 12345678901234567890 FROM dual"),
      40u);
  // 150 distinct statements, more than the memo keeps, so the final ask for first is computed
  // afresh and must still give 12.
  for (int i = 0; i < 150; ++i) _token_count("SELECT " + std::to_string(i));
  EXPECT_EQ(_token_count(first), 12u);
}

// JoinedTables compares and hashes as an unordered set of URNs, so {a, b} and {b, a} are one key.
TEST(JoinedTables, EqualAndHashedAsSets) {
  JoinedTables ab({urn("a"), urn("b")});
  JoinedTables ba({urn("b"), urn("a")});
  EXPECT_EQ(ab, ba);
  EXPECT_EQ(ab.hash(), ba.hash());
  EXPECT_FALSE(ab == JoinedTables({urn("a"), urn("c")}));
  EXPECT_THAT(ab.members(), ElementsAre(urn("a"), urn("b")));
  // to_string wraps the URN texts in braces, separated by ", ".
  EXPECT_EQ(ab.to_string(), "{" + urn_text("a") + ", " + urn_text("b") + "}");

  // A self-join pair collapses to a single member.
  JoinedTables self({urn("a"), urn("a")});
  EXPECT_EQ(self.size(), 1u);
  EXPECT_TRUE(self.contains(urn("a")));

  // With JoinedTablesHash, the second get_or_add finds the entry made for ab, so both increments
  // land on one count of 2.
  InsertionOrderedMap<JoinedTables, int, JoinedTablesHash> groups;
  groups.get_or_add(ab) += 1;
  groups.get_or_add(ba) += 1;
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups.entries()[0].second, 2);
}

// ---- candidate queue

class CandidateQueue : public GeneratorTest {
 protected:
  // The served usage percentiles cover above 100, exactly 100, fractional, zero, negative and null
  // values. Datasets g, p and q carry none. This gives popularity every edge case the queue tests
  // need.
  void SetUp() override {
    GeneratorTest::SetUp();
    serve({{"datasets",
            {dataset("a", json::array(), {{"queryCountPercentileLast30Days", 250}}),
             dataset("b", json::array(), {{"queryCountPercentileLast30Days", 100}}),
             dataset("c", json::array(), {{"queryCountPercentileLast30Days", 37.5}}),
             dataset("d", json::array(), {{"queryCountPercentileLast30Days", 0}}),
             dataset("e", json::array(), {{"queryCountPercentileLast30Days", -5}}),
             dataset("f", json::array(), {{"queryCountPercentileLast30Days", nullptr}}),
             dataset("g"), dataset("p"), dataset("q"),
             dataset("r", json::array(), {{"queryCountPercentileLast30Days", 100}})}},
           {"queries", json::array()}});
  }

  // The queue's entries are flattened into (URN text, priority) pairs in insertion order, so tests
  // can compare both order and score with ElementsAre.
  static std::vector<std::pair<std::string, double>> queue(const SemanticModelGenerator& g) {
    std::vector<std::pair<std::string, double>> out;
    for (const auto& [u, priority] : Peer::candidates(g).entries()) {
      out.emplace_back(u.to_string(), priority);
    }
    return out;
  }

  // Builds a join record under one fixed query URN and statement, with a single table on each
  // side.
  static SourcedJoinInfo join_of(const std::string& left, const std::string& right) {
    return {QueryUrn::from_string("urn:quarrix:query:x"), "SELECT 1",
            JoinInfo{{urn_text(left)}, {urn_text(right)}}};
  }
};

// Start tables go in at priority 100 without any usage read; the catalogue sees zero requests. A
// repeated start table is logged and skipped, keeping its first position.
TEST_F(CandidateQueue, StartTablesAreQueuedOnceWithPriority100AndNoCatalogueRead) {
  qsa::log::Capture capture;
  SemanticModelGenerator g(client(), 30, std::vector<DatasetUrn>{urn("a"), urn("b"), urn("a")});
  using P = std::pair<std::string, double>;
  EXPECT_THAT(queue(g), ElementsAre(P{urn_text("a"), 100}, P{urn_text("b"), 100}));
  EXPECT_THAT(log_lines(capture),
              ElementsAre("debug Adding " + urn_text("a") + " to queue",
                          "debug Adding " + urn_text("b") + " to queue",
                          "debug " + urn_text("a") + " already in queue, skipping"));
  EXPECT_EQ(catalogue_->request_count(), 0u);
}

// The generator defaults to 30 tables and no start tables. Popping from an empty queue raises
// IndexError instead of returning a value.
TEST_F(CandidateQueue, NoStartTablesQueueNothing) {
  SemanticModelGenerator defaults(client());
  EXPECT_EQ(defaults.max_tables(), 30);
  EXPECT_FALSE(defaults._has_next_candidate());
  SemanticModelGenerator empty(client(), 5, std::vector<DatasetUrn>{});
  EXPECT_FALSE(empty._has_next_candidate());
  EXPECT_THROW(empty._pop_next_candidate(), qsa::IndexError);
}

// Popularity is the percentile capped at 100, so 250 gives 100. Negative values pass through, as
// -5 does, and null or absent percentiles give 0. Each table is read once per generator; a second
// generator reads a again, making two reads.
TEST_F(CandidateQueue, PopularityIsTheUsagePercentileCappedAt100AndReadOncePerGenerator) {
  SemanticModelGenerator g(client());
  struct Case {
    std::string table;
    double popularity;
  };
  for (const Case& c : std::vector<Case>{
           {"a", 100}, {"b", 100}, {"c", 37.5}, {"d", 0}, {"e", -5}, {"f", 0}, {"g", 0}}) {
    EXPECT_EQ(g._get_popularity(urn(c.table)), c.popularity) << c.table;
    EXPECT_EQ(g._get_popularity(urn(c.table)), c.popularity) << c.table;
    EXPECT_EQ(reads("getUsageFeatures", urn_text(c.table)), 1u) << c.table;
  }
  SemanticModelGenerator other(client());
  other._get_popularity(urn("a"));
  EXPECT_EQ(reads("getUsageFeatures", urn_text("a")), 2u);
}

// c is already queued at 100 from the start list, so the internal request neither re-reads it nor
// lowers it to 37.5. d gets 0 and a gets min(250, 100) = 100. The second request for d is a no-op,
// leaving two usage reads in all.
TEST_F(CandidateQueue, InternalRequestsUsePopularityAndKeepQueuedPriorities) {
  SemanticModelGenerator g(client(), 30, std::vector<DatasetUrn>{urn("c")});
  g.request_table(urn("c"), true);
  g.request_table(urn("d"), true);
  g.request_table(urn("a"), true);
  g.request_table(urn("d"), true);
  using P = std::pair<std::string, double>;
  EXPECT_THAT(queue(g),
              ElementsAre(P{urn_text("c"), 100}, P{urn_text("d"), 0}, P{urn_text("a"), 100}));
  EXPECT_EQ(reads("getUsageFeatures", urn_text("c")), 0u);
  EXPECT_EQ(reads("getUsageFeatures"), 2u);
}

// Once a table is registered, requests for it return silently, with or without the flag: nothing
// is logged, queued or read.
TEST_F(CandidateQueue, RequestForARegisteredTableDoesNothing) {
  SemanticModelGenerator g(client());
  Peer::register_table(g, urn("a"));
  qsa::log::Capture capture;
  g.request_table(urn("a"), true);
  g.request_table(urn("a"));
  EXPECT_FALSE(g._has_next_candidate());
  EXPECT_THAT(log_lines(capture), ElementsAre());
  EXPECT_EQ(reads("getUsageFeatures"), 0u);
}

// The single injected 400 answer makes the popularity read throw after the "Adding" line is
// already logged. Neither the queue entry nor the popularity is kept, so the retry reads again and
// queues c at 37.5.
TEST_F(CandidateQueue, FailedPopularityReadQueuesAndMemoisesNothing) {
  SemanticModelGenerator g(client());
  catalogue_->set_fault({.status = 400, .count = 1});
  qsa::log::Capture capture;
  EXPECT_THROW(g.request_table(urn("c"), true), qsa::ServiceError);
  EXPECT_THAT(log_lines(capture), ElementsAre("debug Adding " + urn_text("c") + " to queue"));
  EXPECT_FALSE(g._has_next_candidate());
  g.request_table(urn("c"), true);
  EXPECT_EQ(Peer::candidates(g).find(urn("c")) != nullptr, true);
  EXPECT_EQ(*Peer::candidates(g).find(urn("c")), 37.5);
}

// q and p both sit at 100, so they pop in queue order, q first, even though p's URN sorts lower.
TEST_F(CandidateQueue, EqualScoresPopInQueueOrderWhateverTheUrns) {
  SemanticModelGenerator tie(client(), 30, std::vector<DatasetUrn>{urn("q"), urn("p")});
  EXPECT_EQ(tie._pop_next_candidate(), urn("q"));
  EXPECT_EQ(tie._pop_next_candidate(), urn("p"));
  EXPECT_FALSE(tie._has_next_candidate());
}

TEST_F(CandidateQueue, TheWorkedExampleJoinedTableIsTakenBeforeTheSecondStartTable) {
  // Start tables P and Q. Registering P finds two join records between P and R; for each, both
  // tables are requested: R is queued with its popularity, 100, then found in the queue. P and R
  // now count 2 each, so R scores 102 and Q 100.
  SemanticModelGenerator g(client(), 30, std::vector<DatasetUrn>{urn("p"), urn("q")});
  EXPECT_EQ(g._pop_next_candidate(), urn("p"));
  Peer::register_table(g, urn("p"));
  // One group keyed by the set {p, r} holds records in both directions.
  auto& group = Peer::joins(g).get_or_add(JoinedTables({urn("p"), urn("r")}));
  group.push_back(join_of("p", "r"));
  group.push_back(join_of("r", "p"));
  qsa::log::Capture capture;
  for (const auto& record : group) {
    // Both sides of every record are requested. p is registered and drops out silently; r is added
    // once and skipped the second time.
    for (const auto& side : {record.join.left_tables, record.join.right_tables}) {
      g.request_table(DatasetUrn::from_string(side.at(0)), true);
    }
  }
  EXPECT_THAT(log_lines(capture),
              ElementsAre("debug Adding " + urn_text("r") + " to queue",
                          "debug " + urn_text("r") + " already in queue, skipping"));
  using P = std::pair<std::string, double>;
  // Stored priorities stay at their base values. The join counts come in only when a candidate is
  // popped.
  EXPECT_THAT(queue(g), ElementsAre(P{urn_text("q"), 100}, P{urn_text("r"), 100}));
  // r scores 100 + 2 = 102 and beats q at 100.
  EXPECT_EQ(g._pop_next_candidate(), urn("r"));
  EXPECT_EQ(g._pop_next_candidate(), urn("q"));
  EXPECT_FALSE(g._has_next_candidate());
}

TEST_F(CandidateQueue, CentralityCountsRepeatedRecordsAndSelfJoins) {
  SemanticModelGenerator g(client(), 30, std::vector<DatasetUrn>{urn("q")});
  g.request_table(urn("d"), true);  // priority 0
  g.request_table(urn("e"), true);  // priority -5
  // d: self-join group with 50 records, plus a group with e holding the same join twice.
  JoinedTables self({urn("d"), urn("d")});
  // Each self-join record adds one to d, not two, so 50 records give 50.
  for (int i = 0; i < 50; ++i) Peer::joins(g).get_or_add(self).push_back(join_of("d", "d"));
  JoinedTables de({urn("d"), urn("e")});
  Peer::joins(g).get_or_add(de).push_back(join_of("d", "e"));
  Peer::joins(g).get_or_add(de).push_back(join_of("d", "e"));
  // q: 100; d: 0 + 52 = 52; e: -5 + 2 = -3.
  EXPECT_EQ(g._pop_next_candidate(), urn("q"));
  // d now has 99 self-join records plus 2 with e, which makes 101.
  for (int i = 0; i < 49; ++i) Peer::joins(g).get_or_add(self).push_back(join_of("d", "d"));
  // d: 101 now beats nothing else queued but e; e: -3.
  EXPECT_EQ(g._pop_next_candidate(), urn("d"));
  // e is left alone at -5 + 2 = -3 and still pops, so a negative score does not drop a candidate.
  EXPECT_EQ(g._pop_next_candidate(), urn("e"));
}

TEST_F(CandidateQueue, HighCentralityOvertakesAStartTable) {
  SemanticModelGenerator g(client(), 30, std::vector<DatasetUrn>{urn("p"), urn("q")});
  // b is queued after p and q, so it loses any tie with p on queue order.
  g.request_table(urn("b"), true);  // popularity 100
  auto& group = Peer::joins(g).get_or_add(JoinedTables({urn("p"), urn("b")}));
  group.push_back(join_of("p", "b"));
  // p: 101, q: 100, b: 101; p was queued first.
  EXPECT_EQ(g._pop_next_candidate(), urn("p"));
  // b at 101 overtakes the start table q at 100.
  EXPECT_EQ(g._pop_next_candidate(), urn("b"));
  EXPECT_EQ(g._pop_next_candidate(), urn("q"));
}

// ---- logical tables

class BuildLogicalTable : public GeneratorTest {};

// NUMBER fields become facts. STRING, ENUM, BOOLEAN and STRUCT fields become dimensions, with only
// ENUM and BOOLEAN flagged is_enum. DATE and TIME fields become time dimensions. Fields flagged
// true form the primary key in field order. data_type comes from the native type, and name and
// expr are the field path unchanged, even a nested one.
TEST_F(BuildLogicalTable, FieldsBecomeEntriesByTheirLogicalType) {
  json fields = {field("id", "NUMBER", true, "NUMBER(38,0)"),
                 field("name", "STRING", false, "VARCHAR(100)"),
                 field("status", "ENUM", false, "VARCHAR(16)"),
                 field("active", "BOOLEAN", false, "BOOLEAN"),
                 field("day", "DATE", false, "DATE"),
                 field("at", "TIME", false, "TIMESTAMP_NTZ"),
                 field("line", "NUMBER", true, "NUMBER(38,0)"),
                 field("payload.items[0].sku", "STRUCT", false, "OBJECT")};
  // Only this field carries a description, so only its dimension has one.
  fields[1]["description"] = "Customer name.";
  serve({{"datasets",
          {dataset("t", fields, nullptr,
                   {{"name", "Things"},
                    {"qualifiedName", "DB.SCH.T"},
                    {"description", "All the things."}})}}});
  SemanticModelGenerator g(client());
  LogicalTable table = *g.build_logical_table(urn("t"));

  LogicalTable expected{
      .name = "Things",
      .description = "All the things.",
      .base_table = BaseTable{.database = "DB", .schema_name = "SCH", .table = "T"},
      .primary_key = PrimaryKey{.columns = {"id", "line"}},
      .dimensions =
          std::vector<Dimension>{
              {.name = "name",
               .expr = "name",
               .data_type = "VARCHAR(100)",
               .description = "Customer name.",
               .is_enum = false},
              {.name = "status", .expr = "status", .data_type = "VARCHAR(16)", .is_enum = true},
              {.name = "active", .expr = "active", .data_type = "BOOLEAN", .is_enum = true},
              {.name = "payload.items[0].sku",
               .expr = "payload.items[0].sku",
               .data_type = "OBJECT",
               .is_enum = false}},
      .time_dimensions =
          std::vector<TimeDimension>{{.name = "day", .expr = "day", .data_type = "DATE"},
                                     {.name = "at", .expr = "at", .data_type = "TIMESTAMP_NTZ"}},
      .facts = std::vector<Fact>{{.name = "id", .expr = "id", .data_type = "NUMBER(38,0)"},
                                 {.name = "line", .expr = "line", .data_type = "NUMBER(38,0)"}},
  };
  // Printing the table as JSON shows the whole mismatch when the comparison fails.
  EXPECT_EQ(table, expected) << table.to_json(2);
  // Metrics and filters are left unset, not set to empty.
  EXPECT_FALSE(table.metrics.has_value());
  EXPECT_FALSE(table.filters.has_value());
}

// With no fields, the entry lists are present but empty, there is no primary key, and the name
// comes from the URN.
TEST_F(BuildLogicalTable, EmptySchemaGivesEmptyListsAndNoKey) {
  serve({{"datasets", {dataset("t")}}});
  SemanticModelGenerator g(client());
  auto table = g.build_logical_table(urn("t"));
  EXPECT_EQ(table->name, "t");
  EXPECT_FALSE(table->description.has_value());
  EXPECT_FALSE(table->primary_key.has_value());
  EXPECT_EQ(table->dimensions, std::vector<Dimension>{});
  EXPECT_EQ(table->time_dimensions, std::vector<TimeDimension>{});
  EXPECT_EQ(table->facts, std::vector<Fact>{});
}

// The qualified name splits at its first two dots. Any further dots stay in the table part, and an
// empty schema between two dots is accepted. Fewer than three parts raises IndexError with "list
// index out of range".
TEST_F(BuildLogicalTable, QualifiedNameSplitsAtItsFirstTwoDots) {
  struct Case {
    std::string qualified;
    std::optional<BaseTable> base;
  };
  std::vector<Case> cases = {
      {"db.sch.tab", BaseTable{.database = "db", .schema_name = "sch", .table = "tab"}},
      {"db.sch.tab.part", BaseTable{.database = "db", .schema_name = "sch", .table = "tab.part"}},
      {"db..tab", BaseTable{.database = "db", .schema_name = "", .table = "tab"}},
      {"db.tab", std::nullopt},
      {"tab", std::nullopt},
      {"", std::nullopt},
  };
  // One dataset per case, so each qualified name is built on its own.
  json datasets = json::array();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    datasets.push_back(dataset("t" + std::to_string(i), json::array(), nullptr,
                               {{"name", "T"}, {"qualifiedName", cases[i].qualified}}));
  }
  serve({{"datasets", datasets}});
  SemanticModelGenerator g(client());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    DatasetUrn u = urn("t" + std::to_string(i));
    if (cases[i].base) {
      EXPECT_EQ(g.build_logical_table(u)->base_table, *cases[i].base) << cases[i].qualified;
    } else {
      SCOPED_TRACE(cases[i].qualified);
      EXPECT_THROW_MSG(g.build_logical_table(u), qsa::IndexError, "list index out of range");
    }
  }
}

// Null properties fail with an empty-message AssertionFailure. The failure is not memoised, so a
// second call reads the dataset again.
TEST_F(BuildLogicalTable, MissingQualifiedNameIsAnAssertionWithoutMessage) {
  serve({{"datasets", {dataset("t", {field("id", "NUMBER")}, nullptr, nullptr)}}});
  SemanticModelGenerator g(client());
  EXPECT_THROW_MSG(g.build_logical_table(urn("t")), qsa::AssertionFailure, "");
  // Nothing was memoised: the next call reads again.
  EXPECT_THROW(g.build_logical_table(urn("t")), qsa::AssertionFailure);
  EXPECT_EQ(reads("getDataset", urn_text("t")), 2u);
}

// An empty display name counts as missing, so the name comes from the URN rather than the
// qualified name.
TEST_F(BuildLogicalTable, DisplayNameFallsBackToTheUrnName) {
  serve({{"datasets",
          {dataset("t", json::array(), nullptr, {{"name", ""}, {"qualifiedName", "DB.SCH.T"}})}}});
  SemanticModelGenerator g(client());
  EXPECT_EQ(g.build_logical_table(urn("t"))->name, "db.sch.t");
}

// Without nativeDataType the entry cannot be built, and the error names data_type.
TEST_F(BuildLogicalTable, FieldWithoutNativeTypeFailsValidation) {
  json f = field("id", "NUMBER");
  f.erase("nativeDataType");
  serve({{"datasets", {dataset("t", {f}, nullptr, {{"name", "T"}, {"qualifiedName", "x"}})}}});
  SemanticModelGenerator g(client());
  EXPECT_THROW_THAT(g.build_logical_table(urn("t")), qsa::ValidationError, HasSubstr("data_type"));
}

// The memo is keyed by URN value, so a URN re-parsed from text hits the same entry. The shared
// object means the edit through first shows in second. There is one read and one log line; another
// generator builds and reads its own copy.
TEST_F(BuildLogicalTable, MemoisedPerGeneratorAndShared) {
  serve({{"datasets", {dataset("t", {field("id", "NUMBER")})}}});
  SemanticModelGenerator g(client());
  qsa::log::Capture capture;
  auto first = g.build_logical_table(urn("t"));
  first->primary_key = PrimaryKey{.columns = {"id"}};
  auto second = g.build_logical_table(DatasetUrn::from_string(urn_text("t")));
  EXPECT_EQ(first.get(), second.get());
  EXPECT_EQ(second->primary_key, (PrimaryKey{.columns = {"id"}}));
  EXPECT_EQ(reads("getDataset", urn_text("t")), 1u);
  EXPECT_THAT(log_lines(capture), ElementsAre("debug Building logical table for " + urn_text("t")));

  SemanticModelGenerator other(client());
  EXPECT_NE(other.build_logical_table(urn("t")).get(), first.get());
  EXPECT_EQ(reads("getDataset", urn_text("t")), 2u);
}

// ---- join mining

class JoinMining : public GeneratorTest {};

// A query-URN lookup sends a single request. It carries the module's query document and a fixed
// input: the first 100 SYSTEM queries, sorted by runsPercentileLast30days descending and filtered
// to those whose entities include the table.
TEST_F(JoinMining, QueryListRequestCarriesTheFixedInput) {
  serve({{"datasets", {dataset("a")}}, {"queries", json::array()}});
  SemanticModelGenerator g(client());
  EXPECT_THAT(g._get_query_urns(urn("a")), ElementsAre());
  auto requests = catalogue_->requests();
  ASSERT_EQ(requests.size(), 1u);
  json body = json::parse(requests[0].body);
  EXPECT_EQ(body["query"], _list_queries_gql());
  json expected = {
      {"input",
       {{"start", 0},
        {"count", 100},
        {"source", "SYSTEM"},
        {"sortInput",
         {{"sortCriterion", {{"field", "runsPercentileLast30days"}, {"sortOrder", "DESCENDING"}}}}},
        {"orFilters", {{{"and", {{{"field", "entities"}, {"values", {urn_text("a")}}}}}}}}}}};
  EXPECT_EQ(body["variables"], expected);
  // The keys of `input` go out in their fixed order, not sorted.
  nlohmann::ordered_json sent = nlohmann::ordered_json::parse(requests[0].body);
  std::vector<std::string> keys;
  for (const auto& [key, value] : sent.at("variables").at("input").items()) keys.push_back(key);
  EXPECT_THAT(keys, ElementsAre("start", "count", "source", "sortInput", "orFilters"));
}

// A query qualifies only with exactly two subjects that are both dataset-level. Subjects naming a
// field disqualify it, whether all or only some of them do. The same table twice counts. other,
// whose subjects are both b, is absent from the result for a.
TEST_F(JoinMining, OnlyQueriesWithTwoDatasetLevelSubjectsAreTaken) {
  json columns_only = query("cols", "SELECT a.x, b.y FROM a, b", {}, 90);
  columns_only["subjects"] = {{{"dataset", urn_text("a")}, {"field", "x"}},
                              {{"dataset", urn_text("b")}, {"field", "y"}}};
  json mixed = query("mixed", "SELECT 1", {"a"}, 80);
  mixed["subjects"].push_back({{"dataset", urn_text("b")}, {"field", "y"}});
  serve({{"datasets", {dataset("a"), dataset("b")}},
         {"queries",
          {columns_only, mixed, query("one", "SELECT * FROM a x JOIN a y ON x.i = y.i", {"a"}, 70),
           query("twice", "SELECT 1", {"a", "a"}, 60), query("ab", "SELECT 2", {"a", "b"}, 50),
           query("other", "SELECT 3", {"b", "b"}, 40)}}});
  SemanticModelGenerator g(client());
  EXPECT_THAT(g._get_query_urns(urn("a")),
              ElementsAre("urn:quarrix:query:twice", "urn:quarrix:query:ab"));
}

// top-one-table ranks highest but has one subject, so it takes no slot. The first ten of the
// fifteen two-table queries are taken in the answer's order.
TEST_F(JoinMining, AtMostTenQueriesInTheAnswersOrder) {
  json queries = json::array();
  for (int i = 0; i < 15; ++i) {
    queries.push_back(query("q" + std::to_string(i), "SELECT 1", {"a", "b"}, 100 - i));
  }
  queries.push_back(query("top-one-table", "SELECT 1", {"a"}, 200));
  serve({{"datasets", {dataset("a"), dataset("b")}}, {"queries", queries}});
  SemanticModelGenerator g(client());
  std::vector<std::string> expected;
  for (int i = 0; i < 10; ++i) expected.push_back("urn:quarrix:query:q" + std::to_string(i));
  EXPECT_EQ(g._get_query_urns(urn("a")), expected);
}

// A query lacking its platform or its statement yields nullopt, and the table-level call then
// collects no joins from it.
TEST_F(JoinMining, QueriesWithoutStatementOrPlatformGiveNoJoins) {
  json no_platform = query("np", "SELECT * FROM a JOIN b ON a.i = b.i", {"a", "b"});
  no_platform.erase("platform");
  json no_statement = query("ns", "", {"a", "b"});
  no_statement.erase("statement");
  serve({{"datasets", {dataset("a"), dataset("b")}}, {"queries", {no_platform, no_statement}}});
  SemanticModelGenerator g(client());
  EXPECT_EQ(g._infer_joins_from_sql(QueryUrn::from_string("urn:quarrix:query:np"), "DB", "SCH"),
            std::nullopt);
  EXPECT_EQ(g._infer_joins_from_sql(QueryUrn::from_string("urn:quarrix:query:ns"), "DB", "SCH"),
            std::nullopt);
  EXPECT_THAT(g._infer_joins_for_urn(urn("a")), ElementsAre());
}

// Unqualified table names take the default database and schema, and a schema-qualified name keeps
// its schema. Names come out lowercase. Joins keep the parser's order and each carries its query's
// URN and full statement.
TEST_F(JoinMining, JoinsOfAQueryCarryItsUrnAndTextInTheParsersOrder) {
  const std::string three =
      "SELECT * FROM x JOIN y ON x.i = y.i JOIN z ON y.j = z.j "
      "JOIN other.w ON z.k = w.k";
  json with_instance = query("inst", "SELECT * FROM x JOIN y ON x.i = y.i", {"a", "b"});
  with_instance["instance"] =
      "urn:quarrix:dataPlatformInstance:(urn:quarrix:dataPlatform:"
      "snowflake,prod_eu)";
  serve({{"datasets", {dataset("a"), dataset("b")}},
         {"queries",
          {query("three", three, {"a", "b"}), query("none", "SELECT 1 FROM x", {"a", "b"}),
           query("bad", "SELECT (", {"a", "b"}), with_instance}}});
  SemanticModelGenerator g(client());
  auto name = [](const std::string& qualified) {
    return "urn:quarrix:dataset:(urn:quarrix:dataPlatform:snowflake," + qualified + ",PROD)";
  };
  QueryUrn three_urn = QueryUrn::from_string("urn:quarrix:query:three");
  auto joins = g._infer_joins_from_sql(three_urn, "D", "S");
  ASSERT_TRUE(joins.has_value());
  ASSERT_EQ(joins->size(), 3u);
  for (const auto& j : *joins) {
    EXPECT_EQ(j.query_urn, three_urn);
    EXPECT_EQ(j.query_text, three);
  }
  EXPECT_EQ((*joins)[0].join, (JoinInfo{{name("d.s.x")}, {name("d.s.y")}}));
  EXPECT_EQ((*joins)[2].join, (JoinInfo{{name("d.s.z")}, {name("d.other.w")}}));

  // A statement that parses but has no join gives an empty list, while one that fails to parse
  // gives nullopt.
  auto none = g._infer_joins_from_sql(QueryUrn::from_string("urn:quarrix:query:none"), "D", "S");
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
  EXPECT_EQ(g._infer_joins_from_sql(QueryUrn::from_string("urn:quarrix:query:bad"), "D", "S"),
            std::nullopt);

  auto instance =
      g._infer_joins_from_sql(QueryUrn::from_string("urn:quarrix:query:inst"), "D", "S");
  ASSERT_TRUE(instance.has_value());
  // A platform instance on the query is prefixed to the qualified names of its tables.
  EXPECT_EQ((*instance)[0].join, (JoinInfo{{name("prod_eu.d.s.x")}, {name("prod_eu.d.s.y")}}));

  // For a table: the queries in the catalogue's order, defaults from its qualified name DB.SCH.A.
  auto all = g._infer_joins_for_urn(urn("a"));
  // three gives 3 joins and inst gives 1, in the catalogue's order. none adds nothing and bad is
  // skipped.
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0].join, (JoinInfo{{name("db.sch.x")}, {name("db.sch.y")}}));
  EXPECT_EQ(all[3].query_urn.to_string(), "urn:quarrix:query:inst");
}

// A GraphQL server that answers every request with one fixed `data` value.
class FixedAnswerServer {
 public:
  // Each POST to /api/graphql gets {"data": data_} whatever the request holds. The handler reads
  // data_ through this, so the server must not outlive the object.
  explicit FixedAnswerServer(json data) : data_(std::move(data)) {
    server_.server().Post("/api/graphql", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(json{{"data", data_}}.dump(), "application/json");
    });
    server_.start();
  }
  // Builds a client whose server URL is this server's loopback address.
  QuarrixClient client() const {
    qsa::quarrix::ClientSettings settings;
    settings.server_url = server_.base_url();
    return QuarrixClient(settings);
  }

 private:
  json data_;
  qsa::testing::LoopbackServer server_;
};

// Builds a listQueries entry with a query URN and one dataset-level subject per table, with each
// dataset given as an object holding its urn.
json entry(const std::string& id, const std::vector<std::string>& tables) {
  json subjects = json::array();
  for (const auto& t : tables) subjects.push_back({{"dataset", {{"urn", urn_text(t)}}}});
  return {{"urn", "urn:quarrix:query:" + id}, {"subjects", subjects}};
}

TEST(JoinMiningAnswer, MissingKeysAreKeyErrorsNamingTheKey) {
  json one_dataset_without_urn = entry("x", {"a"});
  one_dataset_without_urn.erase("urn");
  json subject_without_dataset = entry("x", {"a"});
  subject_without_dataset["subjects"].push_back(json::object());
  json dataset_without_urn = entry("x", {"a"});
  dataset_without_urn["subjects"].push_back({{"dataset", json::object()}});
  json two_without_urn = entry("x", {"a", "b"});
  two_without_urn.erase("urn");
  json no_subjects = entry("x", {});
  no_subjects.erase("subjects");
  struct Case {
    json data;
    std::string key;  // empty: no error
  };
  // The first cases lack the top-level keys, then an entry's subjects. A subject with no dataset
  // and a dataset with no urn follow, then a qualifying entry with no urn of its own.
  std::vector<Case> cases = {
      {json::object(), "listQueries"},
      {{{"listQueries", json::object()}}, "queries"},
      {{{"listQueries", {{"queries", {no_subjects}}}}}, "subjects"},
      {{{"listQueries", {{"queries", {subject_without_dataset}}}}}, "dataset"},
      {{{"listQueries", {{"queries", {dataset_without_urn}}}}}, "urn"},
      {{{"listQueries", {{"queries", {two_without_urn}}}}}, "urn"},
      // An entry that does not qualify is never asked for its URN.
      {{{"listQueries", {{"queries", {one_dataset_without_urn}}}}}, ""},
  };
  // A fresh server and generator per case, so each answer is read alone.
  for (const Case& c : cases) {
    FixedAnswerServer server(c.data);
    SemanticModelGenerator g(server.client());
    if (c.key.empty()) {
      EXPECT_THAT(g._get_query_urns(urn("a")), ElementsAre()) << c.data.dump();
      continue;
    }
    SCOPED_TRACE(c.data.dump());
    // The KeyError message must name the missing key.
    EXPECT_THROW_MSG(g._get_query_urns(urn("a")), qsa::KeyError, c.key);
  }
}

TEST(JoinMiningAnswer, QueriesOrSubjectsThatAreNoListFail) {
  // A list that cannot be read must not pass for an empty one: the query would be dropped unseen.
  const json two_datasets = entry("x", {"a", "b"});
  // An object, null, a string and a number each stand in for queries and for subjects. In the
  // subjects cases a valid two-table entry comes first, so one readable entry does not excuse a
  // bad one after it.
  std::vector<std::pair<json, std::string>> cases;
  for (const json& not_a_list : {json::object(), json(nullptr), json("a, b"), json(2)}) {
    cases.emplace_back(json{{"listQueries", {{"queries", not_a_list}}}}, "queries");
    json query = entry("x", {});
    query["subjects"] = not_a_list;
    cases.emplace_back(json{{"listQueries", {{"queries", {two_datasets, query}}}}}, "subjects");
  }
  // A single subject object in place of the list must fail too, rather than be read as one
  // subject.
  json subjects_as_mapping = entry("x", {});
  subjects_as_mapping["subjects"] = two_datasets["subjects"][0];
  cases.emplace_back(json{{"listQueries", {{"queries", {subjects_as_mapping}}}}}, "subjects");
  for (const auto& [data, key] : cases) {
    SCOPED_TRACE(data.dump());
    FixedAnswerServer server(data);
    SemanticModelGenerator g(server.client());
    // Every case raises InvalidArgument, and the message names which key was not a list.
    EXPECT_THROW_MSG(g._get_query_urns(urn("a")), qsa::InvalidArgument,
                     "listQueries answer: \"" + key + "\" is not a list");
  }
}

// A subject with a schemaField object is column-level, so cols is dropped. An explicit null counts
// as absent, so null-field qualifies.
TEST(JoinMiningAnswer, SchemaFieldMayBeMissingAndEntriesAfterTheTenthAreNotRead) {
  json queries = json::array();
  json columns = entry("cols", {"a", "b"});
  for (auto& subject : columns["subjects"]) subject["schemaField"] = {{"urn", "f"}};
  queries.push_back(columns);
  json explicit_null = entry("null-field", {"a", "b"});
  for (auto& subject : explicit_null["subjects"]) subject["schemaField"] = nullptr;
  queries.push_back(explicit_null);
  // null-field plus nine more fill the ten slots.
  for (int i = 0; i < 9; ++i) queries.push_back(entry("q" + std::to_string(i), {"a", "b"}));
  // Reading stops at ten, so this entry's missing keys raise no KeyError.
  queries.push_back(json::object());  // malformed, but after the tenth one taken
  FixedAnswerServer server(json{{"listQueries", {{"queries", queries}}}});
  SemanticModelGenerator g(server.client());
  std::vector<std::string> urns = g._get_query_urns(urn("a"));
  ASSERT_EQ(urns.size(), 10u);
  // cols is skipped, so the first URN taken is null-field and the tenth is q8.
  EXPECT_EQ(urns.front(), "urn:quarrix:query:null-field");
  EXPECT_EQ(urns.back(), "urn:quarrix:query:q8");
}

}  // namespace
}  // namespace quarrix_semantic_agent::test
