/*
 * Drives QuarrixClient end to end against a CatalogueStandIn that serves the retail fixture plus
 * edge-case datasets. It covers dataset lookup with schema type mapping, GraphQL execution, query
 * and usage aspects, error reporting, retries and timeouts, token redaction, and settings read
 * from the environment. The Client fixture starts the server in SetUp. Its settings point at that
 * server, use the open model classes and swap the retry sleep for a recorder, so backoff is
 * checked without waiting. Tests steer the server with set_fault, clear_fault and stop, and
 * inspect what it recorded through requests().
 */
#include "quarrix/client.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "catalogue/catalogue_stand_in.h"
#include "common/log.h"
#include "support/scoped_env.h"
#include "support/test_support.h"

namespace {

using nlohmann::json;
using qsa::quarrix::ClientSettings;
using qsa::quarrix::DatasetUrn;
using qsa::quarrix::GraphQLError;
using qsa::quarrix::is_instance;
using qsa::quarrix::Models;
using qsa::quarrix::open_models;
using qsa::quarrix::QuarrixClient;
using qsa::testing::CatalogueFixture;
using qsa::testing::CatalogueStandIn;

const std::string kPlatform = "urn:quarrix:dataPlatform:snowflake";

std::string retail(const std::string& table) {
  return "urn:quarrix:dataset:(" + kPlatform + ",retail.public." + table + ",PROD)";
}

// Returns raw JSON so test_fixture can append datasets before from_json validates the whole
// fixture.
json retail_fixture() {
  return json::parse(
      qsa::testing::read_file(std::string(QSA_CATALOGUE_FIXTURE_DIR) + "/retail.json"));
}

// The retail catalogue plus a few datasets that show the edges and a query on tables of another
// platform instance.
CatalogueFixture test_fixture() {
  // bare has only a null usage percentile. geo has an empty name and a GEOGRAPHY column. nested
  // has a dotted path, array, struct and binary columns, and a fractional usage value.
  json fixture = retail_fixture();
  fixture["datasets"].push_back(
      {{"urn", retail("bare")}, {"usage", {{"queryCountPercentileLast30Days", nullptr}}}});
  fixture["datasets"].push_back(
      {{"urn", retail("geo")},
       {"properties", {{"name", ""}, {"qualifiedName", "RETAIL.PUBLIC.GEO"}}},
       {"fields",
        {{{"fieldPath", "shape"}, {"nativeDataType", "GEOGRAPHY"}, {"type", "GEOGRAPHY"}}}}});
  fixture["datasets"].push_back(
      {{"urn", retail("nested")},
       {"fields",
        {{{"fieldPath", "address.city"}, {"type", "STRING"}},
         {{"fieldPath", "tags"}, {"nativeDataType", "ARRAY"}, {"type", "ARRAY"}},
         {{"fieldPath", "payload"}, {"nativeDataType", "OBJECT"}, {"type", "STRUCT"}},
         {{"fieldPath", "raw"}, {"nativeDataType", "BINARY"}, {"type", "BYTES"}}}},
       {"usage", {{"queryCountPercentileLast30Days", 37.5}}}});
  // Validation happens here, after the extra datasets are in place; the instance query is added
  // afterwards, as in the other test file.
  CatalogueFixture out = CatalogueFixture::from_json(fixture);
  out.add_query(json::parse(
      std::ifstream(std::string(QSA_CATALOGUE_FIXTURE_DIR) + "/retail_instance_query.json")));
  return out;
}

class Client : public ::testing::Test {
 protected:
  void SetUp() override { stand_in_.start(); }

  // An empty token means no Authorization header is sent, as SendsOnePostOfQueryAndVariables
  // checks.
  ClientSettings settings(const std::string& token = "") {
    ClientSettings s;
    s.server_url = stand_in_.base_url();
    s.token = token;
    s.models = &open_models();
    // Replacing the sleep records each backoff delay in sleeps_ instead of waiting.
    s.retry.sleep = [this](std::chrono::milliseconds delay) { sleeps_.push_back(delay); };
    return s;
  }

  // Each call builds a new client from fresh settings, so no state carries over between calls.
  QuarrixClient client(const std::string& token = "") { return QuarrixClient(settings(token)); }

  CatalogueStandIn stand_in_{test_fixture()};
  std::vector<std::chrono::milliseconds> sleeps_;
};

TEST_F(Client, GetsADatasetWithItsSchemaInCatalogueOrder) {
  // The schema must keep the fixture's field order; each field carries its native type, the model
  // class it maps to and its key mark.
  auto dataset = client().entities().get(DatasetUrn::from_string(retail("orders")));
  EXPECT_EQ(dataset.urn.to_string(), retail("orders"));
  EXPECT_EQ(dataset.qualified_name, "RETAIL.PUBLIC.ORDERS");
  EXPECT_EQ(dataset.display_name, "orders");
  EXPECT_EQ(dataset.description, "One row per customer order.");
  ASSERT_EQ(dataset.schema.size(), 8u);

  const Models& m = open_models();
  struct Expected {
    std::string path;
    std::string native;
    const qsa::quarrix::SchemaClass* cls;
    bool key;
  };
  // status is a VARCHAR yet maps to EnumTypeClass, so the expected class follows the fixture's
  // type, not the native type.
  const Expected expected[] = {
      {"order_id", "NUMBER(38,0)", m.NumberTypeClass, true},
      {"customer_id", "NUMBER(38,0)", m.NumberTypeClass, false},
      {"store_id", "NUMBER(38,0)", m.NumberTypeClass, false},
      {"order_date", "DATE", m.DateTypeClass, false},
      {"status", "VARCHAR(16)", m.EnumTypeClass, false},
      {"total_amount", "NUMBER(12,2)", m.NumberTypeClass, false},
      {"is_online", "BOOLEAN", m.BooleanTypeClass, false},
      {"created_at", "TIMESTAMP_NTZ(9)", m.TimeTypeClass, false},
  };
  for (std::size_t i = 0; i < dataset.schema.size(); ++i) {
    const auto& field = dataset.schema[i];
    SCOPED_TRACE(field.field_path);
    EXPECT_EQ(field.field_path, expected[i].path);
    EXPECT_EQ(field.native_type, expected[i].native);
    EXPECT_EQ(field.mapped_type.type.schema_class, expected[i].cls);
    EXPECT_EQ(field.base_schema_field().isPartOfKey, expected[i].key);
    EXPECT_EQ(field.base_schema_field().fieldPath, expected[i].path);
  }
  EXPECT_EQ(dataset.schema[0].description, "Order identifier.");
  // A field without a description yields nullopt, not an empty string.
  EXPECT_EQ(dataset.schema[7].description, std::nullopt);

  // Absent key marks stay absent (null), not false.
  auto items = client().entities().get(DatasetUrn::from_string(retail("order_items")));
  EXPECT_EQ(items.schema.back().field_path, "discount");
  EXPECT_EQ(items.schema.back().base_schema_field().isPartOfKey, std::nullopt);
}

TEST_F(Client, DatasetEdgesAndOtherTypes) {
  // Missing properties give nullopt for the names and description, and no fields give an empty
  // schema.
  auto bare = client().entities().get(DatasetUrn::from_string(retail("bare")));
  EXPECT_EQ(bare.qualified_name, std::nullopt);
  EXPECT_EQ(bare.display_name, std::nullopt);
  EXPECT_EQ(bare.description, std::nullopt);
  EXPECT_TRUE(bare.schema.empty());

  auto nested = client().entities().get(DatasetUrn::from_string(retail("nested")));
  ASSERT_EQ(nested.schema.size(), 4u);
  EXPECT_EQ(nested.schema[0].field_path, "address.city");
  // A field without nativeDataType keeps nullopt. The class follows "type": STRING to String,
  // ARRAY to Array, STRUCT to Record, BYTES to Bytes.
  EXPECT_EQ(nested.schema[0].native_type, std::nullopt);
  EXPECT_EQ(nested.schema[0].mapped_type.type.schema_class, open_models().StringTypeClass);
  EXPECT_EQ(nested.schema[1].mapped_type.type.schema_class, open_models().ArrayTypeClass);
  EXPECT_EQ(nested.schema[2].mapped_type.type.schema_class, open_models().RecordTypeClass);
  EXPECT_EQ(nested.schema[3].mapped_type.type.schema_class, open_models().BytesTypeClass);

  // An unmapped type fails the whole lookup with a ServiceError naming the field and the type.
  EXPECT_THROW_MSG(
      client().entities().get(DatasetUrn::from_string(retail("geo"))), qsa::ServiceError,
      "quarrix: unexpected answer: field \"shape\" has the unknown type \"GEOGRAPHY\"");
}

TEST_F(Client, UnknownDatasetIsNotFound) {
  // The URN comes from outside: a control character in it is escaped in the message.
  const std::pair<std::string, std::string> cases[] = {
      {retail("missing"), retail("missing")},
      {retail("miss\ning"), retail("miss\\ning")},
  };
  // The second row puts a real newline in the URN; the message must show it as a backslash and n.
  for (const auto& [text, quoted] : cases) {
    EXPECT_THROW_MSG(client().entities().get(DatasetUrn::from_string(text)), qsa::LookupError,
                     "quarrix: dataset \"" + quoted + "\" not found");
  }
}

TEST_F(Client, TypeValuesAreOfTheConfiguredEdition) {
  // A class derived from the open TimeTypeClass, kept static so its address outlives the client.
  // The copied Models points TimeTypeClass at it, so values must carry the configured class while
  // is_instance still matches the open parent.
  static const qsa::quarrix::SchemaClass cloud_time{"TimeTypeClass", open_models().TimeTypeClass};
  Models cloud = open_models();
  cloud.edition = "cloud";
  cloud.TimeTypeClass = &cloud_time;
  ClientSettings s = settings();
  s.models = &cloud;
  auto dataset = QuarrixClient(s).entities().get(DatasetUrn::from_string(retail("orders")));
  const auto& created_at = dataset.schema[7].mapped_type.type;
  EXPECT_EQ(created_at.schema_class, &cloud_time);
  EXPECT_TRUE(is_instance(created_at, open_models().TimeTypeClass));
  EXPECT_TRUE(is_instance(created_at, cloud.TimeTypeClass));
}

TEST_F(Client, SendsOnePostOfQueryAndVariables) {
  // One lookup means exactly one POST to /api/graphql, with the URN passed as a variable rather
  // than spliced into the document.
  client().entities().get(DatasetUrn::from_string(retail("orders")));
  auto requests = stand_in_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/api/graphql");
  json body = json::parse(requests[0].body);
  EXPECT_TRUE(body["query"].get<std::string>().find("dataset(urn: $urn)") != std::string::npos);
  EXPECT_EQ(body["variables"], json({{"urn", retail("orders")}}));
  EXPECT_EQ(requests[0].authorization, "");
}

TEST_F(Client, ExecuteGraphqlReturnsTheDataTree) {
  const std::string document = R"(
    query listQueries($input: ListQueriesInput!) {
      listQueries(input: $input) {
        queries { urn subjects { dataset { urn } schemaField { fieldPath } } }
      }
    })";
  json variables = {
      {"input",
       {{"start", 0},
        {"count", 100},
        {"source", "SYSTEM"},
        {"sortInput",
         {{"sortCriterion", {{"field", "runsPercentileLast30days"}, {"sortOrder", "DESCENDING"}}}}},
        {"orFilters",
         json::array({{{"and", json::array({{{"field", "entities"},
                                             {"values", json::array({retail("stores")})}}})}}})}}}};
  // execute_graphql returns the data member of the answer, not the whole envelope.
  json data = client().graph().execute_graphql(document, variables);
  std::vector<std::string> urns;
  for (const auto& query : data["listQueries"]["queries"]) urns.push_back(query["urn"]);
  // Highest runs first; the MANUAL query (retail-11) is not a SYSTEM one.
  EXPECT_EQ(urns,
            (std::vector<std::string>{"urn:quarrix:query:retail-04", "urn:quarrix:query:retail-10",
                                      "urn:quarrix:query:retail-09"}));
  const json& first = data["listQueries"]["queries"][0]["subjects"];
  // In the top query on stores, subject 0 is the whole orders table and subject 2 is the store_id
  // column.
  EXPECT_EQ(first[0]["dataset"]["urn"], retail("orders"));
  EXPECT_TRUE(first[0]["schemaField"].is_null());
  EXPECT_EQ(first[2]["schemaField"]["fieldPath"], "store_id");

  // The variables argument can be left out.
  EXPECT_EQ(client().graph().execute_graphql("{ __typename }"), json({{"__typename", "Query"}}));
}

TEST_F(Client, ReadsTheAspectsOfAQuery) {
  auto graph = client().graph();
  // Aspects come back as optionals. retail-01 has a platform but no instance, retail-13 has both,
  // and retail-12 lacks the platform. An unknown URN or a dataset URN gives neither aspect and
  // does not throw.
  auto full = graph.get_entity_semityped("urn:quarrix:query:retail-01");
  ASSERT_TRUE(full.queryProperties);
  EXPECT_TRUE(full.queryProperties->statement.value.starts_with("SELECT c.loyalty_tier"));
  ASSERT_TRUE(full.dataPlatformInstance);
  EXPECT_EQ(full.dataPlatformInstance->platform, kPlatform);
  EXPECT_EQ(full.dataPlatformInstance->instance, std::nullopt);

  auto with_instance = graph.get_entity_semityped("urn:quarrix:query:retail-13");
  ASSERT_TRUE(with_instance.dataPlatformInstance);
  EXPECT_EQ(with_instance.dataPlatformInstance->instance,
            "urn:quarrix:dataPlatformInstance:(" + kPlatform + ",retail_prod)");

  auto no_platform = graph.get_entity_semityped("urn:quarrix:query:retail-12");
  EXPECT_TRUE(no_platform.queryProperties);
  EXPECT_FALSE(no_platform.dataPlatformInstance);

  for (const std::string& urn : {std::string("urn:quarrix:query:unknown"), retail("orders")}) {
    auto none = graph.get_entity_semityped(urn);
    EXPECT_FALSE(none.queryProperties) << urn;
    EXPECT_FALSE(none.dataPlatformInstance) << urn;
  }
}

TEST_F(Client, ReadsTheUsageFeaturesAspect) {
  auto graph = client().graph();
  const auto* usage_class = open_models().UsageFeaturesClass;
  // A present aspect is tagged with the requested class, and its percentile may be fractional
  // (37.5) or null (bare). A dataset without usage, or an unknown one, gives nullopt.
  auto orders = graph.get_aspect(retail("orders"), usage_class);
  ASSERT_TRUE(orders);
  EXPECT_EQ(orders->queryCountPercentileLast30Days, 95);
  EXPECT_EQ(orders->schema_class, usage_class);
  EXPECT_EQ(graph.get_aspect(retail("nested"), usage_class)->queryCountPercentileLast30Days, 37.5);

  auto no_value = graph.get_aspect(retail("bare"), usage_class);
  ASSERT_TRUE(no_value);
  EXPECT_EQ(no_value->queryCountPercentileLast30Days, std::nullopt);
  EXPECT_EQ(graph.get_aspect(retail("stores"), usage_class), std::nullopt);
  EXPECT_EQ(graph.get_aspect(retail("missing"), usage_class), std::nullopt);

  // A cloud class derived from the open one is read the same way and tags the aspect.
  static const qsa::quarrix::SchemaClass cloud_usage{"CloudUsageFeatures", usage_class};
  EXPECT_EQ(graph.get_aspect(retail("orders"), &cloud_usage)->schema_class, &cloud_usage);
  // Asking for a class not derived from UsageFeaturesClass is an InvalidArgument.
  EXPECT_THROW(graph.get_aspect(retail("orders"), open_models().TimeTypeClass),
               qsa::InvalidArgument);
}

TEST_F(Client, FailuresAreClearErrors) {
  auto graph = client().graph();
  const std::string origin = stand_in_.base_url();

  // The body is over 1000 characters, but the message must stay under 450, so the client shortens
  // it while keeping its start.
  stand_in_.set_fault({.status = 500, .body = "boom " + std::string(1000, 'x')});
  if (auto e = THROWN(graph.execute_graphql("{ __typename }"), qsa::ServiceError)) {
    EXPECT_EQ(e->status(), 500);
    std::string message = e->what();
    EXPECT_TRUE(message.starts_with("quarrix: request to " + origin + " failed: HTTP 500: boom"))
        << message;
    EXPECT_LT(message.size(), 450u);
  }

  // Several GraphQL errors are joined with "; " in what(), and each one stays available through
  // messages().
  stand_in_.set_fault({.graphql_errors = {"first problem", "second problem"}});
  if (auto e = THROWN(graph.execute_graphql("{ __typename }"), GraphQLError)) {
    EXPECT_STREQ(e->what(), "quarrix: GraphQL errors: first problem; second problem");
    EXPECT_EQ(e->messages(), (std::vector<std::string>{"first problem", "second problem"}));
  }

  stand_in_.set_fault({.malformed_json = true});
  EXPECT_THROW_THAT(
      graph.execute_graphql("{ __typename }"), qsa::ServiceError,
      ::testing::StartsWith("quarrix: the answer of " + origin + " is not a JSON object"));
  // Later requests in this test reach the normal answers again.
  stand_in_.clear_fault();

  // A document the stand-in does not answer is refused by name.
  EXPECT_THROW_MSG(graph.execute_graphql("{ corpUser(urn: \"x\") { urn } }"), GraphQLError,
                   "quarrix: GraphQL errors: Cannot query field \"corpUser\" on type \"Query\".");

  // With the server stopped there is no HTTP status, so status() reports 0.
  stand_in_.stop();
  if (auto e = THROWN(graph.execute_graphql("{ __typename }"), qsa::ServiceError)) {
    EXPECT_EQ(e->status(), 0);
    EXPECT_TRUE(std::string(e->what()).starts_with("quarrix: request to " + origin + " failed"))
        << e->what();
  }
}

TEST_F(Client, RetriesReadsOnTransientFailuresOnly) {
  struct Case {
    int status;
    int failures;
    std::size_t expected_requests;
    bool succeeds;
  };
  // 502, 503, 504 and 429 are retried, up to three requests in all; three failures of 503
  // therefore exhaust the attempts. 500 and 404 are not retried. Each retry follows one recorded
  // sleep, so sleeps equal requests minus one.
  const Case cases[] = {
      {503, 2, 3, true},  {502, 1, 2, true},  {504, 2, 3, true},  {429, 1, 2, true},
      {503, 3, 3, false}, {500, 1, 1, false}, {404, 1, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.status << " x" << c.failures);
    stand_in_.clear_requests();
    sleeps_.clear();
    stand_in_.set_fault({.status = c.status, .count = c.failures});
    bool ok = true;
    try {
      client().graph().get_aspect(retail("orders"), open_models().UsageFeaturesClass);
    } catch (const qsa::ServiceError& e) {
      ok = false;
      // A request that fails for good reports the status of its last failure.
      EXPECT_EQ(e.status(), c.status);
    }
    // Clears the fault before the next row, so leftover failures cannot shift that row's counts.
    stand_in_.clear_fault();
    EXPECT_EQ(ok, c.succeeds);
    EXPECT_EQ(stand_in_.request_count(), c.expected_requests);
    EXPECT_EQ(sleeps_.size(), c.expected_requests - 1);
  }
  // Backoff doubles.
  stand_in_.set_fault({.status = 503, .count = 2});
  sleeps_.clear();
  client().entities().get(DatasetUrn::from_string(retail("orders")));
  // Two 503s give two sleeps: 500 ms, then 1000 ms.
  EXPECT_EQ(sleeps_, (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(500),
                                                             std::chrono::milliseconds(1000)}));

  // A mutation is not a read and is never sent twice.
  stand_in_.clear_requests();
  stand_in_.set_fault({.status = 503, .count = 1});
  // The mutation keyword follows a comment line, yet the client still classes the document as a
  // write and sends it once despite a retryable 503.
  EXPECT_THROW(client().graph().execute_graphql("# write\n mutation { deleteTag(urn: \"x\") }"),
               qsa::ServiceError);
  EXPECT_EQ(stand_in_.request_count(), 1u);
}

TEST_F(Client, TransportFailuresAreRetriedToo) {
  ClientSettings s = settings();
  stand_in_.stop();
  QuarrixClient c(s);
  EXPECT_THROW(c.graph().execute_graphql("{ __typename }"), qsa::ServiceError);
  // Connection failures are treated as transient: two sleeps mean two retries, the same limit as
  // for 503.
  EXPECT_EQ(sleeps_.size(), 2u);
}

TEST_F(Client, RequestTimeLimitEndsAStalledRequest) {
  ClientSettings s = settings();
  // A 100 ms limit with no retries against a 30-second stall must end in a ServiceError that
  // carries no HTTP status.
  s.timeout = std::chrono::milliseconds(100);
  s.retry.max_retries = 0;
  stand_in_.set_fault({.status = 0, .delay = std::chrono::seconds(30), .count = 1});
  if (auto e =
          THROWN(QuarrixClient(s).graph().execute_graphql("{ __typename }"), qsa::ServiceError)) {
    EXPECT_EQ(e->status(), 0);
  }
  stand_in_.stop();  // cuts the stand-in's wait short
}

TEST_F(Client, TokenIsSentButNeverShown) {
  // A value that is easy to search for in every message and log line below.
  const std::string token = "tok-SECRET-4711";
  // Capture collects log output for the checks at the end.
  qsa::log::Capture capture;
  auto c = client(token);
  c.entities().get(DatasetUrn::from_string(retail("orders")));
  EXPECT_EQ(stand_in_.requests().back().authorization, "Bearer " + token);

  std::vector<std::string> texts;
  // A server that echoes the token back, in a body or in a GraphQL error.
  stand_in_.set_fault({.status = 401, .body = "bad token " + token});
  try {
    c.graph().execute_graphql("{ __typename }");
  } catch (const qsa::ServiceError& e) {
    texts.push_back(e.what());
    texts.push_back(e.body());
  }
  stand_in_.set_fault({.graphql_errors = {"token " + token + " expired"}});
  try {
    c.graph().execute_graphql("{ __typename }");
  } catch (const GraphQLError& e) {
    texts.push_back(e.what());
    texts.push_back(e.body());
    for (const auto& m : e.messages()) texts.push_back(m);
  }
  stand_in_.set_fault({.status = 503, .body = token});
  try {
    c.entities().get(DatasetUrn::from_string(retail("orders")));
  } catch (const qsa::ServiceError& e) {
    texts.push_back(e.what());
  }
  stand_in_.stop();
  try {
    c.graph().get_entity_semityped("urn:quarrix:query:retail-01");
  } catch (const qsa::ServiceError& e) {
    texts.push_back(e.what());
  }
  // Seven texts: what() and body() from the 401, what(), body() and one message from the GraphQL
  // error, then what() from the 503 and from the stopped server. In the first one, the token is
  // replaced by four asterisks.
  ASSERT_EQ(texts.size(), 7u);
  EXPECT_NE(texts[0].find("bad token ****"), std::string::npos) << texts[0];
  // The log must record the POST, but like every other text it must not contain the token.
  texts.push_back(capture.text());
  EXPECT_NE(capture.text().find("quarrix: POST"), std::string::npos);
  for (const auto& text : texts) EXPECT_EQ(text.find(token), std::string::npos) << text;
}

using qsa::testing::ScopedEnv;

TEST_F(Client, FromEnvReadsItsSettingsAndAnswersWithTheClassesItIsGiven) {
  {
    // The cloud edition is there by now, but the process chose the open classes earlier: the
    // client must not choose again.
    ScopedEnv env({{"QUARRIX_SERVER_URL", stand_in_.base_url() + "/"},
                   {"QUARRIX_TOKEN", "env-token"},
                   {"QUARRIX_TIMEOUT_SECONDS", "2.5"},
                   {"QSA_QUARRIX_CLOUD_DIR", std::string(QSA_CLOUD_MODULES_DIR) + "/good"}});
    // The trailing slash in the URL is trimmed, the token comes from the environment and a
    // fractional timeout is accepted. The date column still maps to the open DateTypeClass passed
    // in.
    auto c = QuarrixClient::from_env(open_models());
    EXPECT_EQ(c.server_url(), stand_in_.base_url());
    c.graph().execute_graphql("{ __typename }");
    EXPECT_EQ(stand_in_.requests().back().authorization, "Bearer env-token");
    auto dataset = c.entities().get(DatasetUrn::from_string(retail("orders")));
    EXPECT_EQ(dataset.schema.at(3).mapped_type.type.schema_class, open_models().DateTypeClass);
  }
  struct Case {
    std::optional<std::string> url;
    std::optional<std::string> timeout;
    std::string message;
  };
  // A missing or empty URL, one without an http(s) scheme or a host, and one with a path or query
  // are refused; the last is quoted without its path and query. The timeout must be a plain number
  // above zero, so text, 0 and a unit suffix are refused.
  const Case cases[] = {
      {std::nullopt, std::nullopt, "quarrix: the server URL (QUARRIX_SERVER_URL) is not set"},
      {"", std::nullopt, "quarrix: the server URL (QUARRIX_SERVER_URL) is not set"},
      {"localhost:8080", std::nullopt,
       "quarrix: the server URL \"localhost:8080\" is not an http:// or https:// URL of a host"},
      {"ftp://host", std::nullopt,
       "quarrix: the server URL \"ftp://host\" is not an http:// or https:// URL of a host"},
      {"http://", std::nullopt,
       "quarrix: the server URL \"http://\" is not an http:// or https:// URL of a host"},
      {"http://host/api?x=1", std::nullopt,
       "quarrix: the server URL \"http://host\" is not an http:// or https:// URL of a host"},
      {"http://host", "soon",
       "quarrix: QUARRIX_TIMEOUT_SECONDS \"soon\" is not a number of seconds between 0 and 86400"},
      {"http://host", "0",
       "quarrix: QUARRIX_TIMEOUT_SECONDS \"0\" is not a number of seconds between 0 and 86400"},
      {"http://host", "5s",
       "quarrix: QUARRIX_TIMEOUT_SECONDS \"5s\" is not a number of seconds between 0 and 86400"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // Rows with nullopt expect the variable to be absent, as the first row's "not set" message
    // shows.
    ScopedEnv env({{"QUARRIX_SERVER_URL", c.url}, {"QUARRIX_TIMEOUT_SECONDS", c.timeout}});
    EXPECT_THROW_MSG(QuarrixClient::from_env(open_models()), qsa::InvalidArgument, c.message);
  }
}

}  // namespace
