/*
 * Exercises CatalogueFixture loading and validation and the CatalogueStandIn GraphQL server built
 * on it. It covers the tables and query shapes the retail fixture must have, the rejection
 * messages for malformed fixtures, listQueries filtering, sorting and paging, subject rendering,
 * aliases and fragments, and refusals of unsupported documents. It also covers HTTP request
 * recording and faults, and the stand-alone program run in a child process. Helpers build dataset
 * URNs and a default listQueries input, so each test only overwrites the parts it probes. The
 * CatalogueServer fixture answers documents in-process through answer(); only the
 * request-recording test starts the HTTP listener.
 */
#include "catalogue/catalogue_stand_in.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>

#include "http/http.h"
#include "quarrix/urn.h"
#include "support/test_support.h"

namespace {

using nlohmann::json;
using qsa::testing::CatalogueFixture;
using qsa::testing::CatalogueStandIn;

// QSA_CATALOGUE_FIXTURE_DIR is a build-time macro, so the test finds the fixture wherever the
// build puts it.
const std::string kRetail = std::string(QSA_CATALOGUE_FIXTURE_DIR) + "/retail.json";

// The retail catalogue with its query on tables of another platform instance.
CatalogueFixture retail_fixture() {
  // load reads and validates the main file; add_query then adds one more query read from a second
  // fixture file.
  auto fixture = CatalogueFixture::load(kRetail);
  fixture.add_query(json::parse(
      std::ifstream(std::string(QSA_CATALOGUE_FIXTURE_DIR) + "/retail_instance_query.json")));
  return fixture;
}

// Builds a snowflake dataset URN in retail.public under PROD; for example, retail("orders") names
// retail.public.orders.
std::string retail(const std::string& table) {
  return "urn:quarrix:dataset:(urn:quarrix:dataPlatform:snowflake,retail.public." + table +
         ",PROD)";
}

// Asks for the first 100 SYSTEM queries that have the URN among their entities, sorted by
// runsPercentileLast30days, most run first. Tests copy this and overwrite start, count, sortOrder
// or source, or append orFilters.
json list_input(const std::string& urn) {
  return {
      {"start", 0},
      {"count", 100},
      {"source", "SYSTEM"},
      {"sortInput",
       {{"sortCriterion", {{"field", "runsPercentileLast30days"}, {"sortOrder", "DESCENDING"}}}}},
      {"orFilters",
       json::array(
           {{{"and", json::array({{{"field", "entities"}, {"values", json::array({urn})}}})}}})}};
}

// Asks for the paging totals and, for each subject, the dataset URN plus the optional column's URN
// and field path.
const std::string kListQueries = R"(
  query listQueries($input: ListQueriesInput!) {
    listQueries(input: $input) {
      start count total
      queries { urn subjects { dataset { urn } schemaField { urn fieldPath } } }
    }
  })";

std::vector<std::string> urns_of(const json& answer) {
  std::vector<std::string> urns;
  // Keeps the answer's order, so comparisons also check sorting.
  for (const auto& q : answer["data"]["listQueries"]["queries"]) urns.push_back(q["urn"]);
  return urns;
}

TEST(CatalogueFixture, RetailCatalogueHasTheTablesAndQueriesPromised) {
  auto fixture = retail_fixture();
  std::set<std::string> tables;
  // A set makes the comparison independent of fixture order.
  for (const auto& d : fixture.datasets) tables.insert(d["properties"]["qualifiedName"]);
  EXPECT_EQ(tables, (std::set<std::string>{"RETAIL.PUBLIC.ORDERS", "RETAIL.PUBLIC.ORDER_ITEMS",
                                           "RETAIL.PUBLIC.CUSTOMERS", "RETAIL.PUBLIC.PRODUCTS",
                                           "RETAIL.PUBLIC.STORES"}));
  EXPECT_EQ(fixture.queries.size(), 13u);
  int one_table = 0, self_join = 0, columns_only = 0, keyless = 0;
  // touched holds every dataset any subject names; datasets holds only whole-table subjects (no
  // "field"). datasets is a multiset, so a table named twice counts twice. One table once is a
  // single-table query, one table twice is a self-join, and no whole-table subject means columns
  // only.
  for (const auto& q : fixture.queries) {
    std::multiset<std::string> datasets;
    std::set<std::string> touched;
    for (const auto& s : q["subjects"]) {
      touched.insert(s["dataset"]);
      if (!s.contains("field")) datasets.insert(s["dataset"]);
    }
    if (touched.size() == 1 && datasets.size() == 1) ++one_table;
    if (touched.size() == 1 && datasets.size() == 2) ++self_join;
    if (datasets.empty()) ++columns_only;
  }
  for (const auto& d : fixture.datasets) {
    bool any_key = false;
    // value() treats a missing isPartOfKey as false, so a dataset is keyless when no field is
    // marked as a key.
    for (const auto& f : d["fields"]) any_key = any_key || f.value("isPartOfKey", false);
    if (!any_key) ++keyless;
  }
  EXPECT_EQ(one_table, 1);
  EXPECT_EQ(self_join, 1);
  EXPECT_EQ(columns_only, 1);
  EXPECT_EQ(keyless, 2);
}

TEST(CatalogueFixture, RejectsMalformedFixturesNamingTheEntry) {
  const std::string ds = retail("t");
  struct Case {
    std::string fixture;
    std::string message;
  };
  // Each message names the offending entry by its index, or the offending key. The last case shows
  // that a query's platform must be a full data platform URN, not a bare name.
  const Case cases[] = {
      {"[]", "catalogue fixture: the fixture is not an object"},
      {R"({"tables": []})", "catalogue fixture: the fixture has the unknown key \"tables\""},
      {R"({"datasets": [{"urn": "x"}]})", "catalogue fixture: dataset 0: invalid URN \"x\""},
      {R"({"datasets": [{"urn": ")" + ds + R"("}, {"urn": ")" + ds + R"("}]})",
       "catalogue fixture: dataset 1 repeats its URN"},
      {R"({"datasets": [{"urn": ")" + ds + R"(", "fields": [{"fieldPath": "a"}]}]})",
       "catalogue fixture: dataset 0 field has no \"type\""},
      {R"({"queries": [{"urn": "urn:quarrix:query:q"}]})",
       "catalogue fixture: query 0 has no list of subjects"},
      {R"({"queries": [{"urn": "urn:quarrix:query:q", "subjects": [{"dataset": "t"}]}]})",
       "catalogue fixture: query 0: invalid URN \"t\""},
      {R"({"queries": [{"urn": "urn:quarrix:query:q", "platform": "snowflake", "subjects": []}]})",
       "catalogue fixture: query 0: invalid URN \"snowflake\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    // StartsWith lets the loader add detail after the expected prefix.
    EXPECT_THROW_THAT(CatalogueFixture::from_json(json::parse(c.fixture)), std::runtime_error,
                      ::testing::StartsWith(c.message));
  }
  // A file that cannot be read is reported with the same exception type as a malformed one.
  EXPECT_THROW(CatalogueFixture::load("/nonexistent/fixture.json"), std::runtime_error);
}

class CatalogueServer : public ::testing::Test {
 protected:
  // Wraps the document and variables in the request-body shape and answers in-process, with no
  // HTTP involved.
  json ask(const std::string& query, const json& variables = json::object()) {
    return stand_in_.answer({{"query", query}, {"variables", variables}});
  }

  // Each test gets a fresh server, so recorded requests and faults never carry over between tests.
  CatalogueStandIn stand_in_{retail_fixture()};
};

TEST_F(CatalogueServer, ListQueriesFiltersSortsAndPages) {
  // Every query with a subject on orders, SYSTEM only, most run first.
  json answer = ask(kListQueries, {{"input", list_input(retail("orders"))}});
  EXPECT_EQ(urns_of(answer),
            (std::vector<std::string>{"urn:quarrix:query:retail-06", "urn:quarrix:query:retail-08",
                                      "urn:quarrix:query:retail-01", "urn:quarrix:query:retail-03",
                                      "urn:quarrix:query:retail-04", "urn:quarrix:query:retail-05",
                                      "urn:quarrix:query:retail-10", "urn:quarrix:query:retail-12",
                                      "urn:quarrix:query:retail-13"}));
  // total counts every match before paging; here it equals the nine returned.
  EXPECT_EQ(answer["data"]["listQueries"]["total"], 9);

  json input = list_input(retail("orders"));
  input["start"] = 2;
  input["count"] = 3;
  input["sortInput"]["sortCriterion"]["sortOrder"] = "ASCENDING";
  input["source"] = "MANUAL";
  // With MANUAL queries in ascending order, the only match sits at position 0, so a page starting
  // at 2 is empty.
  EXPECT_EQ(urns_of(ask(kListQueries, {{"input", input}})), std::vector<std::string>{});
  input["start"] = 0;
  EXPECT_EQ(urns_of(ask(kListQueries, {{"input", input}})),
            std::vector<std::string>{"urn:quarrix:query:retail-11"});

  input = list_input(retail("orders"));
  input["start"] = 7;
  input["sortInput"]["sortCriterion"]["sortOrder"] = "ASCENDING";
  // A second orFilters entry is ORed with the first, widening the match to queries on either
  // table.
  input["orFilters"].push_back(
      {{"and",
        json::array({{{"field", "entities"}, {"values", json::array({retail("products")})}}})}});
  // orders or products, least run first, from the eighth on.
  EXPECT_EQ(urns_of(ask(kListQueries, {{"input", input}})),
            (std::vector<std::string>{"urn:quarrix:query:retail-01", "urn:quarrix:query:retail-08",
                                      "urn:quarrix:query:retail-06"}));

  input = list_input(retail("nobody"));
  json none = ask(kListQueries, {{"input", input}});
  // No match gives an empty array, not null.
  EXPECT_EQ(none["data"]["listQueries"]["queries"], json::array());
}

TEST_F(CatalogueServer, SubjectsShowDatasetsAndColumns) {
  json answer = ask(kListQueries, {{"input", list_input(retail("customers"))}});
  std::map<std::string, json> by_urn;
  for (const auto& q : answer["data"]["listQueries"]["queries"]) by_urn[q["urn"]] = q["subjects"];
  // retail-08 names only columns, so each of its three subjects carries a schemaField. The first
  // one's URN nests the orders dataset URN with the column name, and it must parse as a
  // SchemaFieldUrn.
  const json& columns_only = by_urn.at("urn:quarrix:query:retail-08");
  ASSERT_EQ(columns_only.size(), 3u);
  for (const auto& s : columns_only) EXPECT_FALSE(s["schemaField"].is_null());
  EXPECT_EQ(columns_only[0]["schemaField"]["urn"],
            "urn:quarrix:schemaField:(" + retail("orders") + ",customer_id)");
  EXPECT_NO_THROW(qsa::quarrix::SchemaFieldUrn::from_string(
      columns_only[0]["schemaField"]["urn"].get<std::string>()));
  // retail-07 names customers twice as whole tables; a subject without a column renders
  // schemaField as null.
  const json& self_join = by_urn.at("urn:quarrix:query:retail-07");
  EXPECT_EQ(self_join[0]["dataset"]["urn"], retail("customers"));
  EXPECT_EQ(self_join[1]["dataset"]["urn"], retail("customers"));
  EXPECT_TRUE(self_join[1]["schemaField"].is_null());
}

TEST_F(CatalogueServer, AnswersAliasesFragmentsAndTypenames) {
  // first uses a variable and a named fragment. second relies on $missing's default value and an
  // aliased inline fragment. table passes a query URN to dataset(), which only resolves datasets.
  json answer = ask(R"(
    query q($u: String!, $missing: String = "urn:quarrix:query:retail-02") {
      first: entity(urn: $u) { __typename ...Q }
      second: entity(urn: $missing) { ... on QueryEntity { id: urn } ... on Dataset { name } }
      table: dataset(urn: $u) { urn }
    }
    fragment Q on QueryEntity { properties { statement { value } } }
  )",
                    {{"u", "urn:quarrix:query:retail-01"}});
  ASSERT_FALSE(answer.contains("errors")) << answer.dump();
  EXPECT_EQ(answer["data"]["first"]["__typename"], "QueryEntity");
  EXPECT_TRUE(
      answer["data"]["first"]["properties"]["statement"]["value"].get<std::string>().starts_with(
          "SELECT c.loyalty_tier"));
  // Only the QueryEntity branch applies to a query, so the Dataset branch adds no key.
  EXPECT_EQ(answer["data"]["second"], json({{"id", "urn:quarrix:query:retail-02"}}));
  // A URN of the wrong kind answers null, not an error.
  EXPECT_TRUE(answer["data"]["table"].is_null());
}

TEST_F(CatalogueServer, RefusesWhatItCannotAnswer) {
  struct Case {
    std::string query;
    json variables;
    std::string message;
  };
  const std::string orders = retail("orders");
  // The cases cover field and subfield checks, operation kind, arguments, directives, syntax,
  // multiple operations and the limits on listQueries input.
  const Case cases[] = {
      {"{ dataset(urn: \"" + orders + "\") { owners } }",
       {},
       "Cannot query field \"owners\" on type \"Dataset\"."},
      {"{ dataset(urn: \"" + orders + "\") { properties } }",
       {},
       "Field \"properties\" of type \"Dataset\" must have a selection of subfields."},
      {"{ dataset(urn: \"" + orders + "\") { urn { x } } }",
       {},
       "Field \"urn\" must not have a selection since it is a scalar."},
      {"{ search(text: \"x\") { urn } }", {}, "Cannot query field \"search\" on type \"Query\"."},
      // Checked in full even where the answer is null.
      {"{ dataset(urn: \"unknown\") { urn properties { title } } }",
       {},
       "Cannot query field \"title\" on type \"DatasetProperties\"."},
      {"{ entity(urn: \"unknown\") { ... on QueryEntity { properties { statement } } } }",
       {},
       "Field \"statement\" of type \"QueryProperties\" must have a selection of subfields."},
      {"{ entity(urn: \"unknown\") { name } }",
       {},
       "Cannot query field \"name\" on type \"QueryEntity\"."},
      {"mutation { dataset(urn: \"x\") { urn } }",
       {},
       "this server answers queries only, not mutations"},
      {"{ dataset(id: \"x\") { urn } }", {}, "Unknown argument \"id\" on \"dataset\"."},
      {"{ dataset { urn } }", {}, "Field \"dataset\" needs the argument \"urn\" of type String!."},
      {"{ dataset(urn: \"x\") @include(if: true) { urn } }",
       {},
       "directives are not supported by this server"},
      {"{ dataset(urn: \"x\") { urn }", {}, "Syntax Error: unterminated selection set"},
      {"query a { __typename } query b { __typename }",
       {},
       "Must provide operation name if query contains multiple operations."},
      {"query($input: ListQueriesInput!) { listQueries(input: $input) { total } }",
       {{"input", {{"query", "*"}}}},
       "listQueries: unsupported input field \"query\""},
      {"query($input: ListQueriesInput!) { listQueries(input: $input) { total } }",
       {{"input",
         {{"sortInput",
           {{"sortCriterion", {{"field", "lastRun"}, {"sortOrder", "DESCENDING"}}}}}}}},
       "listQueries: only sortInput.sortCriterion.field \"runsPercentileLast30days\" is supported"},
      {"query($input: ListQueriesInput!) { listQueries(input: $input) { total } }",
       {{"input", {{"orFilters", {{{"and", {{{"field", "platform"}, {"values", {"x"}}}}}}}}}}},
       "listQueries: only the filter field \"entities\" is supported"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    // A Case row written with {} holds a null json, so it is replaced with an empty object before
    // sending.
    json answer = ask(c.query, c.variables.is_null() ? json::object() : c.variables);
    ASSERT_TRUE(answer.contains("errors")) << answer.dump();
    // A refused document has errors and a null data, not a partial answer.
    EXPECT_TRUE(answer["data"].is_null());
    EXPECT_TRUE(answer["errors"][0]["message"].get<std::string>().starts_with(c.message))
        << answer.dump();
  }
}

TEST_F(CatalogueServer, RecordsRequestsAndRejectsBadBodies) {
  // The HTTP requests below need the listener that start() opens.
  stand_in_.start();
  qsa::http::Request request;
  request.method = "POST";
  request.url = stand_in_.base_url() + "/api/graphql";
  request.headers = {{"Authorization", "Bearer abc"}};
  request.body = "not json";
  auto response = qsa::http::perform(request, "test");
  EXPECT_EQ(response.status, 400);
  // The error message is JSON-encoded in the response body, so the quotes around query appear
  // backslash-escaped.
  EXPECT_NE(response.body.find("the request body is not a JSON object with a \\\"query\\\""),
            std::string::npos);
  request.body = R"({"query": "{ __typename }"})";
  response = qsa::http::perform(request, "test");
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(json::parse(response.body), json({{"data", {{"__typename", "Query"}}}}));

  // The rejected request is recorded too. Index 1 is the accepted one, with its Authorization
  // header and body kept verbatim.
  ASSERT_EQ(stand_in_.request_count(), 2u);
  EXPECT_EQ(stand_in_.requests()[1].authorization, "Bearer abc");
  EXPECT_EQ(stand_in_.requests()[1].body, request.body);

  // A limited fault hits only the next requests.
  stand_in_.set_fault({.status = 502, .count = 1});
  // count 1 fails exactly one request; the one after it is answered normally.
  EXPECT_EQ(qsa::http::perform(request, "test").status, 502);
  EXPECT_EQ(qsa::http::perform(request, "test").status, 200);
  // clear_requests empties the log that request_count reports.
  stand_in_.clear_requests();
  EXPECT_EQ(stand_in_.request_count(), 0u);
}

TEST(CatalogueStandInProgram, ServesAFixtureUntilTerminated) {
  // The child's stdout goes into this pipe, so the parent can read the line announcing the bound
  // address.
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child points stdout at the pipe's write end and closes both original descriptors.
    // _exit(127) runs only if execl fails, and it skips the atexit handlers and stdio flushes
    // inherited from the test process.
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    execl(QSA_CATALOGUE_STAND_IN, QSA_CATALOGUE_STAND_IN, "0", kRetail.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  // The parent closes its write end so that a read sees end-of-file if the child exits without
  // printing.
  close(out[1]);
  FILE* lines = fdopen(out[0], "r");
  char buffer[256] = {0};
  ASSERT_NE(fgets(buffer, sizeof buffer, lines), nullptr);
  std::string line(buffer);
  ASSERT_TRUE(line.starts_with("listening on http://127.0.0.1:")) << line;
  // Drops the 13-character "listening on " prefix and the trailing newline, leaving the base URL.
  std::string base = line.substr(13, line.find('\n') - 13);

  qsa::http::Request request;
  request.method = "POST";
  request.url = base + "/api/graphql";
  request.body = json{{"query", "query($u: String!) { dataset(urn: $u) { properties { name } } }"},
                      {"variables", {{"u", retail("stores")}}}}
                     .dump();
  auto response = qsa::http::perform(request, "test");
  EXPECT_EQ(json::parse(response.body)["data"]["dataset"]["properties"]["name"], "stores");

  // The program is expected to treat SIGTERM as a normal shutdown and exit with status 0, not die
  // from the signal.
  kill(child, SIGTERM);
  int status = 0;
  waitpid(child, &status, 0);
  // fclose also closes out[0], which fdopen wrapped.
  fclose(lines);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
