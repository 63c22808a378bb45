// The executable end to end: start-up order, the environment file, the MCP session over pipes
// against the warehouse stand-in, and shutdown.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

#include "catalogue/catalogue_stand_in.h"
#include "llm/llm_stand_in.h"
#include "quarrix_semantic_agent/agent_process.h"
#include "quarrix_semantic_agent/cortex_analyst_mcp.h"
#include "quarrix_semantic_agent/version.h"
#include "support/test_support.h"
#include "support/warehouse_fixture.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using qsa::snowflake::test::kAccount;
using qsa::snowflake::test::kPassword;
using qsa::snowflake::test::kUser;
using qsa::snowflake::test::test_files;
using qsa::snowflake::test::WarehouseTest;
using quarrix_semantic_agent::test::AgentProcess;
using ::testing::HasSubstr;
using ::testing::Not;

// Path of the fixed semantic model that SetUp hands to the agent through
// CORTEX_HARDCODED_MODEL_FILE. The tests also look for this exact path in the agent's log line
// "Using hardcoded semantic model file: ...".
const std::string kModelFile = QSA_TEST_DATA_DIR "/quarrix_semantic_agent/orders_model.yaml";

// Builds the body of a Cortex Analyst answer by wrapping the given content blocks as
// {"message":{"role":"analyst","content":...}}. A single text block therefore becomes a
// one-element content array inside that message.
std::string cortex_reply(const json& content) {
  return json{{"message", {{"role", "analyst"}, {"content", content}}}}.dump();
}

// Params of a tools/call request for run_cortex_analyst. An empty candidate array sends the call
// down the fixed-model path when CORTEX_HARDCODED_MODEL_FILE is set. URNs are used when the agent
// has to generate the model.
json call_params(const std::string& query, const json& candidates) {
  return {{"name", "run_cortex_analyst"},
          {"arguments", {{"query", query}, {"candidate_urns", candidates}}}};
}

// Each test gets the WarehouseTest server with a two-row orders table, a fresh directory, and an
// environment map. The map is copied into the agent only when start() runs, so a test must change
// environment_ before it starts the process.
class Agent : public WarehouseTest {
 protected:
  void SetUp() override {
    // The base SetUp runs first because it creates warehouse_, which the lines below use.
    WarehouseTest::SetUp();
    warehouse_->execute("CREATE TABLE orders (id NUMBER(10,0), region TEXT)");
    // These two rows are what the tests expect back as "results" whenever Cortex answers with a
    // SELECT on orders.
    warehouse_->execute("INSERT INTO orders VALUES (1, 'north'), (2, 'south')");
    // tmp becomes the agent's TMPDIR so agent_temp_dirs can watch what it creates and removes.
    // work is the agent's working directory, where tests place .env files.
    fs::create_directories(dir_ / "tmp");
    fs::create_directories(dir_ / "work");
    // The agent sees only these variables and nothing inherited from the test runner.
    // OPENAI_API_KEY holds a value the tests later search for in the log to show it is never
    // printed.
    environment_ = {
        {"PATH", "/usr/bin:/bin"},
        {"TMPDIR", (dir_ / "tmp").string()},
        {"QSA_LOG_LEVEL", "info"},
        {"QUARRIX_SERVER_URL", "http://127.0.0.1:9"},
        {"MLFLOW_TRACKING_URI", (dir_ / "mlruns").string()},
        {"OPENAI_API_KEY", "sk-test-never-logged"},
        {"CORTEX_HARDCODED_MODEL_FILE", kModelFile},
    };
    // The connection settings are kept apart in snowflake_settings so the environment-file test
    // can move exactly these into .env.
    for (const auto& [name, value] : snowflake_settings()) environment_[name] = value;
    // Forwarded only when the test runner has it set, since the replaced environment would
    // otherwise drop it.
    if (const char* data = getenv("QSA_TOKENIZER_DATA_DIR"))
      environment_["QSA_TOKENIZER_DATA_DIR"] = data;
  }

  // The warehouse connection points at the test warehouse's host, with the CA file that makes its
  // TLS certificate verifiable.
  std::map<std::string, std::string> snowflake_settings() const {
    return {{"SNOWFLAKE__CONNECTION__ACCOUNT_ID", kAccount},
            {"SNOWFLAKE__CONNECTION__USERNAME", kUser},
            {"SNOWFLAKE__CONNECTION__PASSWORD", kPassword},
            {"SNOWFLAKE__CONNECTION__HOST", warehouse_->host()},
            {"SNOWFLAKE__CONNECTION__CA_FILE", test_files().cert}};
  }

  // Launches the built agent with the current environment_, the work directory as its cwd, and
  // stderr captured in stderr.log, which stderr_text reads back.
  std::unique_ptr<AgentProcess> start(std::vector<std::string> arguments = {}) {
    return std::make_unique<AgentProcess>(QSA_AGENT_EXE, arguments, environment_, dir_ / "work",
                                          dir_ / "stderr.log");
  }

  // Temporary directories of the agent still in its TMPDIR.
  std::vector<fs::path> agent_temp_dirs() const {
    // Keeps only entries whose name starts with quarrix_semantic_agent; rfind with position 0 can
    // only match at the start. Other files in TMPDIR are ignored.
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(dir_ / "tmp"))
      if (entry.path().filename().string().rfind("quarrix_semantic_agent", 0) == 0)
        found.push_back(entry.path());
    return found;
  }

  // Count of login requests the warehouse has received so far. Tests compare it before and after a
  // run to tell whether a login happened.
  int logins() const { return warehouse_->count("/session/v1/login-request"); }

  // Removed along with the agent's tmp, work and log files when the fixture ends.
  qsa::testing::TempDir dir_{"qsa-agent-test-"};
  std::map<std::string, std::string> environment_;
};

// Queues three Cortex replies that the three tool calls consume in order: a full answer, an HTTP
// 500, and a plain text answer. The third call shows that a failed call leaves the server serving.
TEST_F(Agent, ServesTheQuestionToolOverStdioAndReleasesEverythingAtTheEnd) {
  warehouse_->push_cortex_reply(
      {200,
       cortex_reply({{{"type", "text"}, {"text", "Two regions."}},
                     {{"type", "sql"}, {"statement", "SELECT id, region FROM orders ORDER BY id"}},
                     {{"type", "suggestions"}, {"suggestions", {"More?"}}}})});
  warehouse_->push_cortex_reply({500, "model overloaded"});
  warehouse_->push_cortex_reply({200, cortex_reply({{{"type", "text"}, {"text", "Still here."}}})});
  auto agent = start();
  // initialize performs the MCP handshake; the server must identify itself as cortex_agent.
  json init = agent->initialize();
  EXPECT_EQ(init["result"]["serverInfo"]["name"], "cortex_agent");
  // The exact object, so any extra capability the server announced would fail the test.
  EXPECT_EQ(init["result"]["capabilities"], json::parse(R"({"tools":{"listChanged":false}})"));

  // Exactly one tool is offered, and its description is compared byte for byte with the checked-in
  // text file.
  json tools = agent->request(1, "tools/list")["result"]["tools"];
  ASSERT_EQ(tools.size(), 1u);
  EXPECT_EQ(tools[0]["name"], "run_cortex_analyst");
  EXPECT_EQ(
      tools[0]["description"],
      qsa::testing::read_file(QSA_TEST_DATA_DIR "/quarrix_semantic_agent/tool_description.txt"));
  EXPECT_EQ(tools[0]["inputSchema"]["required"], json::parse(R"(["query","candidate_urns"])"));
  // Only query and candidate_urns are declared, and both are required.
  EXPECT_EQ(tools[0]["inputSchema"]["properties"].size(), 2u);

  // With the fixed model, the SQL in the first reply is run against the warehouse, so results
  // holds both orders rows, keyed by column name.
  json answer = agent->request(2, "tools/call", call_params("Which regions?", json::array()));
  EXPECT_EQ(answer["result"]["isError"], false);
  EXPECT_EQ(answer["result"]["structuredContent"],
            json::parse(R"({"text":"Two regions.","sql":"SELECT id, region FROM orders ORDER BY id",
                "results":[{"id":1,"region":"north"},{"id":2,"region":"south"}]})"));
  // The text content is the JSON serialization of structuredContent, so a client without
  // structured content sees the same data.
  EXPECT_EQ(json::parse(answer["result"]["content"][0]["text"].get<std::string>()),
            answer["result"]["structuredContent"]);

  // The second queued reply is the 500; it comes back as a tool error (isError true) rather than a
  // protocol error, and its text starts with the status.
  json failed = agent->request(3, "tools/call", call_params("Which regions?", json::array()));
  EXPECT_EQ(failed["result"]["isError"], true);
  EXPECT_THAT(failed["result"]["content"][0]["text"].get<std::string>(),
              ::testing::StartsWith("Error executing tool run_cortex_analyst: Failed request with "
                                    "status 500"));
  // An empty query still reaches Cortex and takes the third reply.
  json again = agent->request(4, "tools/call", call_params("", json::array()));
  EXPECT_EQ(again["result"]["structuredContent"]["text"], "Still here.");

  // One temporary directory lives for the whole process; after the three calls it holds three
  // files.
  ASSERT_EQ(agent_temp_dirs().size(), 1u);
  int model_files = 0;
  for (const auto& entry : fs::directory_iterator(agent_temp_dirs()[0])) {
    (void)entry;
    ++model_files;
  }
  EXPECT_EQ(model_files, 3);
  // All three calls share a single login.
  EXPECT_EQ(logins(), 1);

  // Closing stdin is the normal end: nothing more appears on stdout, the exit code is 0, the temp
  // directory is gone, and the warehouse session is closed.
  agent->close_input();
  EXPECT_EQ(agent->read_rest(), "");
  EXPECT_EQ(agent->wait(), 0);
  EXPECT_TRUE(agent_temp_dirs().empty());
  EXPECT_EQ(warehouse_->open_sessions(), 0);
  std::string log = agent->stderr_text();
  // Neither the warehouse password nor the OpenAI key may appear anywhere in stderr.
  EXPECT_THAT(log, HasSubstr("Using hardcoded semantic model file: " + kModelFile));
  EXPECT_THAT(log, Not(HasSubstr(kPassword)));
  EXPECT_THAT(log, Not(HasSubstr("sk-test-never-logged")));
}

// Each warehouse setting is moved from the environment into .env as NAME="value".
TEST_F(Agent, TheEnvironmentFileSuppliesSnowflakeSettingsButNotTheFixedModelFile) {
  std::ofstream env(dir_ / "work" / ".env");
  for (const auto& [name, value] : snowflake_settings()) {
    env << name << "=\"" << value << "\"\n";
    environment_.erase(name);
  }
  // The model file line is written to .env too and removed from the environment. The call with no
  // candidates then fails with "No candidate urns provided", showing that this .env value is not
  // used. The single login shows the Snowflake values were.
  env << "CORTEX_HARDCODED_MODEL_FILE=" << kModelFile << "\n";
  env.close();
  environment_.erase("CORTEX_HARDCODED_MODEL_FILE");
  auto agent = start();
  agent->initialize();
  json answer = agent->request(1, "tools/call", call_params("q", json::array()));
  EXPECT_EQ(answer["result"]["content"][0]["text"],
            "Error executing tool run_cortex_analyst: No candidate urns provided");
  EXPECT_EQ(logins(), 1);
  agent->close_input();
  EXPECT_EQ(agent->wait(), 0);
}

TEST_F(Agent, AnEmptyFixedModelFileSettingMeansGenerating) {
  // An empty value counts as unset, so the call tries to generate a model and rejects "not a urn",
  // naming it in the error.
  environment_["CORTEX_HARDCODED_MODEL_FILE"] = "";
  auto agent = start();
  agent->initialize();
  json answer = agent->request(1, "tools/call", call_params("q", {"not a urn"}));
  EXPECT_EQ(answer["result"]["isError"], true);
  EXPECT_THAT(answer["result"]["content"][0]["text"].get<std::string>(), HasSubstr("not a urn"));
  // A NUL in the argument neither cuts the error text short nor reaches the client raw.
  json nul = agent->request(2, "tools/call", call_params("q", {std::string("not\0a urn", 9)}));
  EXPECT_THAT(nul["result"]["content"][0]["text"].get<std::string>(),
              HasSubstr("invalid URN \"not\\x00a urn\""));
}

// Each case changes the environment, starts the agent, and expects exit code 1 before anything is
// served. The expected stderr names the faulty setting, or snowflake when the warehouse cannot be
// reached.
TEST_F(Agent, StartUpFailuresEndTheProcessBeforeItServes) {
  struct Case {
    std::string name;
    std::map<std::string, std::string> changes;  // empty value: unset
    std::string message;
  } cases[] = {
      {"invalid Snowflake setting",
       {{"SNOWFLAKE__CONNECTION__LOGIN_TIMEOUT", "soon"}},
       "SNOWFLAKE__CONNECTION__LOGIN_TIMEOUT"},
      {"no catalogue URL", {{"QUARRIX_SERVER_URL", ""}}, "QUARRIX_SERVER_URL"},
      {"unreachable warehouse", {{"SNOWFLAKE__CONNECTION__HOST", "127.0.0.1:9"}}, "snowflake"},
  };
  for (const auto& c : cases) {
    // Restored at the end of each case so the changes do not carry into the next one.
    auto saved = environment_;
    for (const auto& [name, value] : c.changes) {
      if (value.empty())
        environment_.erase(name);
      else
        environment_[name] = value;
    }
    int before = logins();
    // The input stays open: the end of input during the start would abandon it, failure or not.
    auto agent = start();
    // No output on stdout, exit 1, the cause in stderr, no new login and no temp directory left
    // behind.
    EXPECT_EQ(agent->read_rest(), "") << c.name;
    EXPECT_EQ(agent->wait(), 1) << c.name;
    EXPECT_THAT(agent->stderr_text(), HasSubstr(c.message)) << c.name;
    EXPECT_EQ(logins(), before) << c.name;
    EXPECT_TRUE(agent_temp_dirs().empty()) << c.name;
    environment_ = saved;
  }
}

TEST_F(Agent, ASignalStopsTheServerAndStillReleasesItsResources) {
  // The exit status is 128 plus the signal number, following the shell convention: 143 for SIGTERM
  // (15) and 130 for SIGINT (2).
  for (int number : {SIGTERM, SIGINT}) {
    auto agent = start();
    agent->initialize();
    // ping answers with an empty result. The temp directory existing at this point makes its
    // absence after the signal meaningful.
    ASSERT_EQ(agent->request(1, "ping")["result"], json::object());
    ASSERT_EQ(agent_temp_dirs().size(), 1u);
    agent->signal(number);
    EXPECT_EQ(agent->wait(), 128 + number);
    EXPECT_TRUE(agent_temp_dirs().empty());
    EXPECT_EQ(warehouse_->open_sessions(), 0);
  }
}

TEST_F(Agent, AMissingQueryDocumentStopsStartUpBeforeTheEnvironmentFile) {
  // A query document installed in QSA_DATA_DIR would be found by the copied executable, so the
  // failure checked below could not occur.
  if (fs::exists(fs::path(QSA_DATA_DIR) / "list_queries.gql"))
    GTEST_SKIP() << "an installed query document would be found";
  // The unused variable makes the .env file exist, and debug logging makes the agent mention
  // "environment file" when it reads it.
  std::ofstream(dir_ / "work" / ".env") << "QSA_UNUSED=1\n";
  environment_["QSA_LOG_LEVEL"] = "debug";
  {
    // Started from the build location, the agent finds the query document, reads .env and ends
    // normally when its input closes.
    auto agent = start();
    agent->initialize();
    agent->close_input();
    EXPECT_EQ(agent->wait(), 0);
    EXPECT_THAT(agent->stderr_text(), HasSubstr("environment file"));
  }
  // The executable alone, without the query document beside it.
  fs::create_directories(dir_ / "bin");
  // Copied alone into bin, the executable lacks list_queries.gql. It must exit with 1 before
  // reading .env and before logging in, so the query document is checked first.
  fs::copy_file(QSA_AGENT_EXE, dir_ / "bin" / "quarrix-semantic-agent");
  int before = logins();
  AgentProcess agent((dir_ / "bin" / "quarrix-semantic-agent").string(), {}, environment_,
                     dir_ / "work", dir_ / "stderr.log");
  agent.close_input();
  EXPECT_EQ(agent.read_rest(), "");
  EXPECT_EQ(agent.wait(), 1);
  EXPECT_THAT(agent.stderr_text(), HasSubstr("list_queries.gql"));
  EXPECT_THAT(agent.stderr_text(), Not(HasSubstr("environment file")));
  EXPECT_EQ(logins(), before);
}

// The demo's stand-ins: the retail catalogue and the LLM answers of scripts/demo.
TEST_F(Agent, GeneratesTheModelFromTheCatalogue) {
  // The catalogue serves the retail fixture. The LLM answers each prompt matching an entry's
  // "match" with that entry's content.
  qsa::testing::CatalogueStandIn catalogue(qsa::testing::CatalogueFixture::load(
      QSA_SOURCE_DIR "/testing/catalogue/fixtures/retail.json"));
  catalogue.start();
  qsa::testing::LlmStandIn llm;
  for (const auto& entry :
       json::parse(std::ifstream(QSA_SOURCE_DIR "/scripts/demo/llm_script.json"))) {
    qsa::testing::LlmStandIn::Answer answer;
    answer.content = entry.at("content").get<std::string>();
    llm.on_prompt(entry.at("match").get<std::string>(), answer);
  }
  llm.start();
  // Without the fixed model file, the agent builds the model from the catalogue and the LLM, using
  // the two URLs set below.
  environment_.erase("CORTEX_HARDCODED_MODEL_FILE");
  environment_["QUARRIX_SERVER_URL"] = catalogue.base_url();
  environment_["OPENAI_BASE_URL"] = llm.base_url();
  warehouse_->push_cortex_reply(
      {200,
       cortex_reply({{{"type", "text"}, {"text", "Generated."}},
                     {{"type", "sql"}, {"statement", "SELECT region FROM orders ORDER BY id"}}})});
  // Both URNs name tables in the retail fixture, and they are passed in this order, which the log
  // line checked at the end repeats.
  const std::string orders =
      "urn:quarrix:dataset:(urn:quarrix:dataPlatform:snowflake,retail.public.orders,PROD)";
  const std::string customers =
      "urn:quarrix:dataset:(urn:quarrix:dataPlatform:snowflake,retail.public.customers,PROD)";

  auto agent = start();
  agent->initialize();
  json answer =
      agent->request(1, "tools/call", call_params("Revenue by tier?", {orders, customers}));
  // The Cortex reply's SQL selects only region, so results carries rows with just that column.
  ASSERT_EQ(answer["result"]["isError"], false) << answer.dump();
  EXPECT_EQ(answer["result"]["structuredContent"],
            json::parse(R"({"text":"Generated.","sql":"SELECT region FROM orders ORDER BY id",
                "results":[{"region":"north"},{"region":"south"}]})"));
  ASSERT_EQ(agent_temp_dirs().size(), 1u);
  std::string model_text;
  // model_text ends up holding the file the iterator yields last; the parse below must find orders
  // and customers in it.
  for (const auto& entry : fs::directory_iterator(agent_temp_dirs()[0])) {
    model_text = qsa::testing::read_file(entry.path());
  }
  auto model = quarrix_semantic_agent::SemanticModel::from_yaml(model_text);
  std::vector<std::string> tables;
  for (const auto& table : model.tables) tables.push_back(table->name);
  // The generated model may hold more tables than the two asked for.
  EXPECT_THAT(tables, ::testing::IsSupersetOf({"orders", "customers"}));
  EXPECT_GT(llm.request_count(), 0);
  // The run creates the tracking directory named by MLFLOW_TRACKING_URI.
  EXPECT_TRUE(fs::exists(dir_ / "mlruns"));
  agent->close_input();
  EXPECT_EQ(agent->wait(), 0);
  std::string log = agent->stderr_text();
  // The URNs are joined with ", " inside brackets, in the order the call gave them.
  EXPECT_THAT(log,
              HasSubstr("Building semantic model file for [" + orders + ", " + customers + "]"));
  EXPECT_THAT(log, HasSubstr("Semantic model: {"));
  EXPECT_THAT(log, Not(HasSubstr("Using hardcoded semantic model file")));
}

TEST_F(Agent, TheSchemaClassesChosenAtLoadAreTheOnesTheCatalogueClientAnswersWith) {
  // The cloud edition's directory comes only from the environment file, after the generator has
  // chosen the open classes: the client must answer with those, or no column is a date or number.
  const std::string visits =
      "urn:quarrix:dataset:(urn:quarrix:dataPlatform:snowflake,shop.public.visits,PROD)";
  // One table whose id is a NUMBER key and whose day is a DATE. Read with the right classes, id
  // becomes a fact and day a time dimension, with no plain dimension left.
  qsa::testing::CatalogueStandIn catalogue(qsa::testing::CatalogueFixture::from_json(
      {{"datasets",
        {{{"urn", visits},
          {"properties", {{"name", "visits"}, {"qualifiedName", "SHOP.PUBLIC.VISITS"}}},
          {"fields",
           {{{"fieldPath", "id"},
             {"nativeDataType", "NUMBER"},
             {"type", "NUMBER"},
             {"isPartOfKey", true}},
            {{"fieldPath", "day"}, {"nativeDataType", "DATE"}, {"type", "DATE"}}}}}}},
       {"queries", json::array()}}));
  catalogue.start();
  // The cloud directory is given only through .env, matching the order described in the comment
  // above.
  std::ofstream(dir_ / "work" / ".env")
      << "QSA_QUARRIX_CLOUD_DIR=" << QSA_CLOUD_SEPARATE_DIR << "\n";
  environment_.erase("CORTEX_HARDCODED_MODEL_FILE");
  environment_["QUARRIX_SERVER_URL"] = catalogue.base_url();
  warehouse_->push_cortex_reply({200, cortex_reply({{{"type", "text"}, {"text", "Visits."}}})});

  auto agent = start();
  agent->initialize();
  json answer = agent->request(1, "tools/call", call_params("Visits per day?", {visits}));
  ASSERT_EQ(answer["result"]["isError"], false) << answer.dump();
  ASSERT_EQ(agent_temp_dirs().size(), 1u);
  std::string model_text;
  for (const auto& entry : fs::directory_iterator(agent_temp_dirs()[0])) {
    model_text = qsa::testing::read_file(entry.path());
  }
  auto model = quarrix_semantic_agent::SemanticModel::from_yaml(model_text);
  ASSERT_EQ(model.tables.size(), 1u);
  const auto& table = *model.tables[0];
  // All three lists must be present before they are indexed.
  ASSERT_TRUE(table.facts && table.time_dimensions && table.dimensions);
  ASSERT_EQ(table.facts->size(), 1u);
  EXPECT_EQ((*table.facts)[0].name, "id");
  ASSERT_EQ(table.time_dimensions->size(), 1u);
  EXPECT_EQ((*table.time_dimensions)[0].name, "day");
  EXPECT_TRUE(table.dimensions->empty());
  agent->close_input();
  EXPECT_EQ(agent->wait(), 0);
}

// Both cases log in with debug output while the warehouse echoes the whole login request in its
// refusal.
TEST_F(Agent, ALoginRefusalThatEchoesTheRequestShowsNoSecret) {
  // The warehouse quotes the whole login request in its refusal; the agent logs the refusal and
  // ends. Neither the key-pair JWT nor a password, as the request carried them (JSON-escaped),
  // reaches its error or its debug log.
  warehouse_->set_login_refusals_echo(true);
  // The quote and the backslash make the JSON-escaped form differ from the raw one:
  // Pw\"Quote\\back-wrong as escaped versus Pw"Quote\back-wrong as raw. Both forms are then
  // checked against the log.
  const std::string password = "Pw\"Quote\\back-wrong";
  struct Case {
    std::string name;
    std::map<std::string, std::string> changes;
    std::string field;  // the login field that holds the secret
  } cases[] = {
      {"key pair",
       {{"SNOWFLAKE__CONNECTION__AUTHENTICATOR", "snowflake_jwt"},
        {"SNOWFLAKE__CONNECTION__PASSWORD", ""},
        // The key of another user: the JWT is well formed and refused.
        {"SNOWFLAKE__CONNECTION__PRIVATE_KEY_PATH", test_files().rsa_encrypted_path},
        {"SNOWFLAKE__CONNECTION__PRIVATE_KEY_PASSWORD", qsa::snowflake::test::kKeyPassword}},
       "TOKEN"},
      {"password with a quote and a backslash",
       {{"SNOWFLAKE__CONNECTION__PASSWORD", password}},
       "PASSWORD"},
  };
  environment_["QSA_LOG_LEVEL"] = "debug";
  for (const auto& c : cases) {
    auto saved = environment_;
    for (const auto& [name, value] : c.changes) {
      if (value.empty())
        environment_.erase(name);
      else
        environment_[name] = value;
    }
    const std::size_t before = warehouse_->requests().size();
    // The input stays open: the end of input during the start would abandon it.
    auto agent = start();
    EXPECT_EQ(agent->read_rest(), "") << c.name;
    EXPECT_EQ(agent->wait(), 1) << c.name;
    const auto requests = warehouse_->requests();
    // Exactly one new request, the refused login; the agent does not retry.
    ASSERT_EQ(requests.size(), before + 1) << c.name;
    // The secret as the agent actually sent it, read back from the recorded request body and
    // decoded from JSON.
    const std::string secret = json::parse(requests.back().body)["data"][c.field];
    const std::string log = agent->stderr_text();
    EXPECT_THAT(log, HasSubstr("Request: {")) << c.name;
    // The debug log shows the request with the secret field masked as "****".
    EXPECT_THAT(log, HasSubstr("\"" + c.field + "\":\"****\"")) << c.name;
    EXPECT_THAT(log, Not(HasSubstr(secret))) << c.name;
    // dump() yields the quoted JSON form; dropping its first and last characters leaves the
    // escaped text as it appeared inside the request body.
    const std::string escaped = json(secret).dump();
    EXPECT_THAT(log, Not(HasSubstr(escaped.substr(1, escaped.size() - 2)))) << c.name;
    environment_ = saved;
  }
}

TEST_F(Agent, PrintsItsVersion) {
  // --version prints the version on stdout and exits with 0 without serving.
  auto agent = start({"--version"});
  EXPECT_EQ(agent->read_rest(), "0.1.3\n");
  EXPECT_EQ(agent->wait(), 0);
  EXPECT_EQ(quarrix_semantic_agent::version(), "0.1.3");
  // version_tuple splits "0.1.3" into its three numbers.
  EXPECT_EQ(quarrix_semantic_agent::version_tuple(), (std::array<int, 3>{0, 1, 3}));
}

// A service that accepts a request and never answers, for each of the agent's three services.
enum class Stalled { kCatalogue, kLlm, kCortex };

std::string name_of(Stalled service) {
  switch (service) {
    case Stalled::kCatalogue:
      return "catalogue";
    case Stalled::kLlm:
      return "LLM";
    case Stalled::kCortex:
      return "Cortex Analyst";
  }
  // Reached only for a value outside the three enumerators.
  return "";
}

// Where the npm package @modelcontextprotocol/sdk is installed (scripts/install.d/mcp-sdk.sh).
fs::path mcp_sdk_dir() {
  fs::path cache;
  // Checked in this order: QSA_NPM_CACHE_DIR, then XDG_CACHE_HOME, then HOME/.cache, then
  // /tmp/.cache, with set-but-empty variables treated as unset. For example, with only HOME=/h
  // set, the result is
  // /h/.cache/quarrix-semantic-agent/npm-mcp-sdk/node_modules/@modelcontextprotocol/sdk.
  if (const char* dir = getenv("QSA_NPM_CACHE_DIR"); dir && *dir)
    cache = dir;
  else if (const char* xdg = getenv("XDG_CACHE_HOME"); xdg && *xdg)
    cache = fs::path(xdg) / "quarrix-semantic-agent";
  else if (const char* home = getenv("HOME"); home && *home)
    cache = fs::path(home) / ".cache" / "quarrix-semantic-agent";
  else
    cache = "/tmp/.cache/quarrix-semantic-agent";
  return cache / "npm-mcp-sdk" / "node_modules" / "@modelcontextprotocol" / "sdk";
}

fs::path find_node() {
  const char* path = getenv("PATH");
  // Splits PATH at ':', skips empty entries, and returns the first directory holding an executable
  // node. The result is an empty path when none does, which the official-client test asserts
  // against.
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && access((fs::path(dir) / "node").c_str(), X_OK) == 0)
      return fs::path(dir) / "node";
  return {};
}

// The agent with the demo's catalogue and LLM stand-ins, one of which (or Cortex Analyst) can be
// made to stall.
class StalledService : public Agent {
 protected:
  // An hour is far longer than the one-minute bound of eventually, so a stalled service never
  // answers while a test runs.
  static constexpr std::chrono::hours kNever{1};

  void SetUp() override {
    Agent::SetUp();
    // Each test gets the retail catalogue and an LLM with no scripted prompts; the agent is
    // pointed at both.
    catalogue_ =
        std::make_unique<qsa::testing::CatalogueStandIn>(qsa::testing::CatalogueFixture::load(
            QSA_SOURCE_DIR "/testing/catalogue/fixtures/retail.json"));
    catalogue_->start();
    llm_ = std::make_unique<qsa::testing::LlmStandIn>();
    llm_->start();
    environment_["QUARRIX_SERVER_URL"] = catalogue_->base_url();
    environment_["OPENAI_BASE_URL"] = llm_->base_url();
  }
  void TearDown() override {
    // Both servers are destroyed before the base teardown.
    catalogue_.reset();
    llm_.reset();
    Agent::TearDown();
  }

  // Makes `service` stall and returns the arguments of a call that reaches it.
  json stall(Stalled service) {
    const json datasets = {
        "urn:quarrix:dataset:(urn:quarrix:dataPlatform:snowflake,retail.public.orders,PROD)",
        "urn:quarrix:dataset:(urn:quarrix:dataPlatform:snowflake,retail.public.customers,PROD)"};
    // Removing the fixed model makes the catalogue and LLM cases go through model generation. The
    // Cortex case puts the model back so its call skips generation and goes straight to Cortex.
    environment_.erase("CORTEX_HARDCODED_MODEL_FILE");
    switch (service) {
      case Stalled::kCatalogue: {
        qsa::testing::CatalogueStandIn::Fault fault;
        // Every catalogue answer is delayed by an hour.
        fault.delay = kNever;
        catalogue_->set_fault(fault);
        break;
      }
      case Stalled::kLlm: {
        qsa::testing::LlmStandIn::Answer answer;
        // Every LLM prompt without a match gets "{}", delayed by an hour.
        answer.content = "{}";
        answer.delay = kNever;
        llm_->set_default(answer);
        break;
      }
      case Stalled::kCortex: {
        environment_["CORTEX_HARDCODED_MODEL_FILE"] = kModelFile;
        qsa::testing::CortexReply reply;
        reply.body = cortex_reply({{{"type", "text"}, {"text", "Too late."}}});
        reply.delay = kNever;
        warehouse_->push_cortex_reply(reply);
        // An empty candidate list is enough here, since the fixed model makes the call reach
        // Cortex directly.
        return {{"query", "Which regions?"}, {"candidate_urns", json::array()}};
      }
    }
    return {{"query", "Revenue by tier?"}, {"candidate_urns", datasets}};
  }

  // Whether the stalled service has received its request.
  bool reached(Stalled service) const {
    switch (service) {
      case Stalled::kCatalogue:
        return catalogue_->request_count() > 0;
      case Stalled::kLlm:
        return llm_->request_count() > 0;
      case Stalled::kCortex:
        // Cortex counts as reached once its message endpoint has been called at least once.
        return warehouse_->count("/api/v2/cortex/analyst/message") > 0;
    }
    return false;
  }

  // Waits until `condition` holds; fails the test after a minute instead of hanging it.
  static ::testing::AssertionResult eventually(const std::function<bool()>& condition) {
    // 6000 tries, 10 ms apart, give about 60 seconds before the condition is reported as failed.
    for (int i = 0; i < 6000; ++i) {
      if (condition()) return ::testing::AssertionSuccess();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ::testing::AssertionFailure() << "the condition never held";
  }

  std::unique_ptr<qsa::testing::CatalogueStandIn> catalogue_;
  std::unique_ptr<qsa::testing::LlmStandIn> llm_;
};

TEST_F(StalledService, EndOfInputSigtermAndCancellationEndACallThatWaitsOnIt) {
  // Nine runs: each of the three services is stalled under each of the three ways of ending the
  // call.
  for (Stalled service : {Stalled::kCatalogue, Stalled::kLlm, Stalled::kCortex}) {
    for (const std::string end : {"end of input", "SIGTERM", "notifications/cancelled"}) {
      const std::string name = name_of(service) + ", " + end;
      json arguments = stall(service);
      auto agent = start();
      agent->initialize();
      // Sent without waiting, because the call must stay pending while the service holds it.
      agent->send(json{{"jsonrpc", "2.0"},
                       {"id", 1},
                       {"method", "tools/call"},
                       {"params", {{"name", "run_cortex_analyst"}, {"arguments", arguments}}}});
      // The call is known to be inside the stalled service, and the temp directory exists, before
      // the call is ended.
      ASSERT_TRUE(eventually([&] { return reached(service); })) << name;
      ASSERT_EQ(agent_temp_dirs().size(), 1u) << name;
      // Stays 0 for end of input and for cancellation; a SIGTERM gives 128 plus its number.
      int status = 0;
      if (end == "SIGTERM") {
        agent->signal(SIGTERM);
        status = 128 + SIGTERM;
      } else if (end == "notifications/cancelled") {
        // Cancels request 1. The log must confirm the stop, and a later ping must still be
        // answered, showing the server keeps going.
        agent->notify("notifications/cancelled", {{"requestId", 1}});
        // The call stops while the service still holds its request, and the agent goes on.
        EXPECT_TRUE(eventually([&] {
          return agent->stderr_text().find("stopped for request 1: it was cancelled") !=
                 std::string::npos;
        })) << name;
        EXPECT_EQ(agent->request(2, "ping")["id"], 2) << name;
        agent->close_input();
      } else {
        agent->close_input();
      }
      // No answer for the cancelled call; the lifespan's exit has run.
      EXPECT_EQ(agent->read_rest(), "") << name;
      EXPECT_EQ(agent->wait(), status) << name;
      EXPECT_TRUE(agent_temp_dirs().empty()) << name;
      EXPECT_EQ(warehouse_->open_sessions(), 0) << name;
      // Resets the servers for the next run. The catalogue's fault and request count are cleared.
      // A fresh LLM drops the delayed default and the old request count, and its new URL goes into
      // environment_.
      catalogue_->clear_fault();
      catalogue_->clear_requests();
      llm_ = std::make_unique<qsa::testing::LlmStandIn>();
      llm_->start();
      environment_["OPENAI_BASE_URL"] = llm_->base_url();
    }
  }
}

TEST_F(StalledService, TheOfficialClientsCloseEndsTheAgentOnItsOwn) {
  const fs::path node = find_node();
  ASSERT_FALSE(node.empty()) << "node is not on PATH (scripts/install-deps.sh installs it)";
  ASSERT_TRUE(fs::exists(mcp_sdk_dir() / "package.json"))
      << "the MCP TypeScript SDK is not installed at " << mcp_sdk_dir()
      << " (scripts/install-deps.sh installs it)";
  for (Stalled service : {Stalled::kCatalogue, Stalled::kLlm, Stalled::kCortex}) {
    const std::string name = name_of(service);
    json arguments = stall(service);
    // A std::map converts to a JSON object, so the script gets the agent's environment as one JSON
    // string in AGENT_ENV.
    json agent_environment(environment_);
    quarrix_semantic_agent::test::AgentProcess client(
        node.string(),
        {QSA_SOURCE_DIR "/tests/quarrix_semantic_agent/close_sequence.mjs", QSA_AGENT_EXE,
         arguments.dump()},
        {{"PATH", "/usr/bin:/bin"},
         {"QSA_MCP_SDK", mcp_sdk_dir().string()},
         {"AGENT_ENV", agent_environment.dump()}},
        dir_ / "work", dir_ / "client.log");
    // The script prints "calling" once its tool call is sent; the script's stderr is shown if that
    // line never comes.
    ASSERT_EQ(client.read_line(), "calling") << name << "\n" << client.stderr_text();
    ASSERT_TRUE(eventually([&] { return reached(service); })) << name;
    ASSERT_EQ(agent_temp_dirs().size(), 1u) << name;
    // Tells the script to close its client. It answers with a JSON line holding exitCode,
    // signalCode, the call's outcome and closeMs.
    client.send("close");
    json outcome = json::parse(client.read_line());
    // Ended by the end of its input, before the client's SIGTERM or SIGKILL.
    EXPECT_EQ(outcome["exitCode"], 0) << name << ": " << outcome.dump();
    // A null signalCode means the agent exited on its own, not by a signal.
    EXPECT_EQ(outcome["signalCode"], nullptr) << name << ": " << outcome.dump();
    // The pending call ends as failed rather than answered.
    EXPECT_THAT(outcome["call"].get<std::string>(), ::testing::StartsWith("failed")) << name;
    EXPECT_EQ(client.wait(), 0) << name;
    EXPECT_TRUE(agent_temp_dirs().empty()) << name;
    EXPECT_EQ(warehouse_->open_sessions(), 0) << name;
    // Printed for information only; closeMs is not bounded by the test.
    std::cerr << name << ": close() took " << outcome["closeMs"] << " ms\n";
    catalogue_->clear_fault();
    catalogue_->clear_requests();
    llm_ = std::make_unique<qsa::testing::LlmStandIn>();
    llm_->start();
    environment_["OPENAI_BASE_URL"] = llm_->base_url();
  }
}

TEST_F(StalledService, AStalledLoginOrSessionCloseHoldsNeitherTheEndOfInputNorSigterm) {
  // The warehouse accepts the login, or the close at the end, and never answers. The login's
  // time limit (60 s) is far beyond the bound here; the agent ends well within it, as for an
  // unstalled service.
  const std::string login = "/session/v1/login-request";
  const std::string close = "/session";
  struct Case {
    std::string stalled;
    std::string end;
    int status;
  } cases[] = {
      {login, "end of input", 0},
      {login, "SIGTERM", 128 + SIGTERM},
      {close, "end of input", 0},
      {close, "SIGTERM", 128 + SIGTERM},
  };
  for (const auto& c : cases) {
    const std::string name = c.stalled + ", " + c.end;
    // The warehouse accepts requests on this path and never answers them until the stall is lifted
    // at the end of the case.
    warehouse_->set_stalled(c.stalled, true);
    const int before = warehouse_->count(c.stalled);
    auto agent = start();
    // For the close case, initialize completes normally and the stall only hits the session close
    // at exit. For the login case, start-up is still waiting on the login, so the handshake is
    // sent without waiting for its answer.
    if (c.stalled == close) {
      agent->initialize();
    } else {
      // As clients do: the handshake goes out at once and waits for the start.
      agent->send(json{{"jsonrpc", "2.0"},
                       {"id", 0},
                       {"method", "initialize"},
                       {"params",
                        {{"protocolVersion", "2025-11-25"},
                         {"capabilities", json::object()},
                         {"clientInfo", {{"name", "test-client"}, {"version", "1"}}}}}});
      // Waits until the stalled login has actually reached the warehouse.
      ASSERT_TRUE(eventually([&] { return warehouse_->count(login) > before; })) << name;
    }
    // Measures from the moment the end is given until the process has exited.
    const auto ending = std::chrono::steady_clock::now();
    if (c.end == "SIGTERM")
      agent->signal(SIGTERM);
    else
      agent->close_input();
    EXPECT_EQ(agent->read_rest(), "") << name;
    EXPECT_EQ(agent->wait(), c.status) << name;
    // 20 seconds is far below the 60 s login limit, so neither stall may hold the exit.
    EXPECT_LT(std::chrono::steady_clock::now() - ending, std::chrono::seconds(20)) << name;
    EXPECT_TRUE(agent_temp_dirs().empty()) << name;
    // Exactly one request reached the stalled path, so the agent did not retry it.
    EXPECT_EQ(warehouse_->count(c.stalled), before + 1) << name;
    if (c.stalled == close) {
      EXPECT_THAT(agent->stderr_text(), HasSubstr("closing the session failed")) << name;
    }
    warehouse_->set_stalled(c.stalled, false);
  }
}

// Sends `count` tool calls at once (ids first_id...) and returns their answers by id.
std::map<int, json> call_concurrently(AgentProcess& agent, int first_id, int count,
                                      const std::string& question) {
  // All requests go out before any answer is read, so the agent handles the calls at the same
  // time.
  for (int id = first_id; id < first_id + count; ++id) {
    agent.send(json{{"jsonrpc", "2.0"},
                    {"id", id},
                    {"method", "tools/call"},
                    {"params", call_params(question, json::array())}});
  }
  std::map<int, json> answers;
  // Answers may arrive in any order, so they are stored by id until count of them are in.
  while (static_cast<int>(answers.size()) < count) {
    json answer = agent.read();
    answers[answer["id"].get<int>()] = answer;
  }
  return answers;
}

class AgentWithShortTokens : public Agent {
 protected:
  void configure(qsa::testing::WarehouseOptions& options) override {
    // Session tokens last 4 s and the master token 10 s, so a test can outlive each in turn.
    options.session_validity = std::chrono::seconds(4);
    options.master_validity = std::chrono::seconds(10);
  }
};

// Expects every answer to be a served call whose rows are `expected`.
void expect_served(const std::map<int, json>& answers, const json& expected) {
  for (const auto& [id, answer] : answers) {
    // value() with a JSON pointer yields null for a missing path, so a malformed answer fails the
    // expectation instead of throwing.
    EXPECT_EQ(answer.value("/result/isError"_json_pointer, json()), false) << answer.dump();
    EXPECT_EQ(answer.value("/result/structuredContent/results"_json_pointer, json()), expected);
  }
}

TEST_F(AgentWithShortTokens, CallsAfterTheSessionAndTheMasterTokenExpireStillSucceed) {
  const std::string question = "Which regions?";
  warehouse_->set_cortex_reply_for(
      question,
      {200,
       cortex_reply({{{"type", "sql"}, {"statement", "SELECT region FROM orders ORDER BY id"}}})});
  const json expected = json::parse(R"([{"region":"north"},{"region":"south"}])");
  // The master token's life ends no earlier than 10 s after this; what is left of it, which a
  // renewal announces in whole seconds, no earlier than 9 s after.
  const auto before_login = std::chrono::steady_clock::now();
  auto agent = start();
  agent->initialize();
  expect_served({{1, agent->request(1, "tools/call", call_params(question, json::array()))}},
                expected);
  // The login came before this point, so both tokens' lives are counted from before it (however
  // slow the build under test).
  const auto begin = std::chrono::steady_clock::now();
  ASSERT_EQ(logins(), 1);
  // Returns the path of the first /session/ request at or after index from, or "none" when there
  // is none.
  auto first_session_request = [this](size_t from) {
    auto requests = warehouse_->requests();
    for (size_t i = from; i < requests.size(); ++i)
      if (requests[i].path.starts_with("/session/")) return requests[i].path;
    return std::string("none");
  };

  // The session token's life is over, the master token's is not: the token is renewed before
  // any request carries it, once for all calls. How long the calls take on a loaded machine
  // decides whether the renewed token's life ends too before they are done, so the number of
  // renewals is a bound.
  std::this_thread::sleep_until(begin + std::chrono::milliseconds(4300));
  size_t mark = warehouse_->requests().size();
  expect_served(call_concurrently(*agent, 100, 20, question), expected);
  // The twenty calls lead to a token renewal before any login, with at least one renewal in all.
  EXPECT_EQ(first_session_request(mark), "/session/token-request");
  EXPECT_GE(warehouse_->count("/session/token-request"), 1);
  // The single-login check applies only when the calls ended within 7 s of before_login, leaving
  // margin before the master token's life ends.
  if (std::chrono::steady_clock::now() < before_login + std::chrono::seconds(7)) {
    EXPECT_EQ(logins(), 1);  // the calls did not outlast the master token
  }

  // The master token's life is over too, and so is the life of the last renewed session token:
  // the agent logs in again, without trying a renewal.
  std::this_thread::sleep_until(
      std::max(begin + std::chrono::milliseconds(10300),
               std::chrono::steady_clock::now() + std::chrono::milliseconds(4300)));
  const int logins_before = logins();
  mark = warehouse_->requests().size();
  expect_served(call_concurrently(*agent, 200, 20, question), expected);
  // When the first batch already logged in again, the next /session/ request need not be a login,
  // so the check is skipped.
  if (logins_before == 1) {
    EXPECT_EQ(first_session_request(mark), "/session/v1/login-request");
  }
  EXPECT_GE(logins(), 2);

  agent->close_input();
  EXPECT_EQ(agent->wait(), 0);
  // Each session but the last one ended with its master token; the last one was closed.
  EXPECT_EQ(warehouse_->open_sessions(), logins() - 1);
  // Each oldSessionToken may appear in at most one renewal request.
  std::set<std::string> renewed;
  for (const auto& request : warehouse_->requests()) {
    if (request.path != "/session/token-request") continue;
    std::string old_token = json::parse(request.body).value("oldSessionToken", "");
    EXPECT_TRUE(renewed.insert(old_token).second) << "a session token renewed twice";
  }
  std::string log = agent->stderr_text();
  for (const auto& request : warehouse_->requests()) {
    auto auth = request.headers.find("Authorization");
    if (auth == request.headers.end()) continue;
    // Takes the text between the first quote and the last character. A value such as Token="abc"
    // yields abc, which must not appear in the log.
    std::string token = auth->second.substr(auth->second.find('"') + 1);
    token.pop_back();
    EXPECT_THAT(log, Not(HasSubstr(token)));
  }
}

class AgentWithKeepAlive : public Agent {
 protected:
  void configure(qsa::testing::WarehouseOptions& options) override {
    // Lets the warehouse keep an idle connection open for 5 s, so the agent can reuse it for the
    // login, every call and the close.
    options.keep_alive = std::chrono::seconds(5);
  }
};

TEST_F(AgentWithKeepAlive, OneConnectionServesTheLoginEveryCallAndTheClose) {
  const std::string question = "Which regions?";
  warehouse_->set_cortex_reply_for(
      question,
      {200,
       cortex_reply({{{"type", "sql"}, {"statement", "SELECT region FROM orders ORDER BY id"}}})});
  auto agent = start();
  agent->initialize();
  for (int id = 1; id <= 3; ++id) {
    EXPECT_EQ(
        agent->request(id, "tools/call", call_params(question, json::array()))["result"]["isError"],
        false);
  }
  agent->close_input();
  EXPECT_EQ(agent->wait(), 0);
  EXPECT_EQ(warehouse_->open_sessions(), 0);
  // login, 3 x (Cortex, statement), close
  EXPECT_EQ(warehouse_->requests().size(), 8u);
  EXPECT_EQ(warehouse_->connections(), 1);
}

TEST_F(Agent, OversizedAndLongServiceAnswersAreBounded) {
  // The 1 << 20 = 1048576-byte body is kept in the error as its first 4096 characters, followed by
  // "... (1048576 bytes in all)".
  warehouse_->push_cortex_reply({500, std::string(1 << 20, 'z')});
  // (64 << 20) + 1 = 67108865 bytes, one over the 67108864-byte limit, so the answer is refused by
  // size and the host is named in the error.
  warehouse_->push_cortex_reply({500, std::string((size_t{64} << 20) + 1, 'z')});
  auto agent = start();
  agent->initialize();
  json long_body = agent->request(1, "tools/call", call_params("q", json::array()));
  EXPECT_EQ(long_body["result"]["content"][0]["text"],
            "Error executing tool run_cortex_analyst: Failed request with status 500: " +
                std::string(4096, 'z') + "... (1048576 bytes in all)");
  json oversized = agent->request(2, "tools/call", call_params("q", json::array()));
  EXPECT_EQ(oversized["result"]["content"][0]["text"],
            "Error executing tool run_cortex_analyst: cortex analyst: the answer from https://" +
                warehouse_->host() + " is 67108865 bytes, more than the limit of 67108864 bytes");
  agent->close_input();
  EXPECT_EQ(agent->wait(), 0);
  // Even with megabyte-sized bodies in play, the whole log stays under 100000 bytes.
  EXPECT_LT(agent->stderr_text().size(), 100000u);
}

}  // namespace
