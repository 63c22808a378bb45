/*
 * Tests call_snowflake_analyst, put_file, put_statement and SnowflakeProvisioningConfig::from_env
 * against the warehouse fixture. A call posts a question together with a staged model path, a
 * compact JSON string or a SemanticModel. It turns the reply's content blocks into AnalystItem
 * values, which as_json flattens for comparison. The tests cover request shape, reply parsing,
 * error kinds and messages, logging, token renewal with at most one resend, time limits, PUT
 * quoting across stage kinds, and reading connection settings from SNOWFLAKE__CONNECTION__
 * variables written in any case.
 */
#include "quarrix_semantic_agent/cortex.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "common/errors.h"
#include "common/log.h"
#include "http/http.h"
#include "support/stage_fixture.h"
#include "support/test_support.h"
#include "support/warehouse_fixture.h"

// ProvisioningFromEnv::clear walks environ to find variables whose names match the prefix in any
// letter case.
extern char** environ;

namespace {

using nlohmann::json;
using qsa::snowflake::test::WarehouseTest;
using quarrix_semantic_agent::AnalystItem;
using quarrix_semantic_agent::AnalystPair;
using quarrix_semantic_agent::call_snowflake_analyst;
using quarrix_semantic_agent::CompactModelJson;

// A string argument is sent as semantic_model_file, the path of a model in a stage.
const char* kModelFile = "@db.schema.stage/model.yaml";

// The elements as JSON for comparison: a text as itself, a pair as [kind, value].
json as_json(const std::vector<AnalystItem>& items) {
  json out = json::array();
  for (const auto& item : items) {
    // A pair becomes [kind, value]; any other item holds json and is wrapped as {"text": value}.
    if (const auto* pair = std::get_if<AnalystPair>(&item)) {
      out.push_back(json::array({pair->kind, pair->value}));
    } else {
      out.push_back(json::object({{"text", std::get<json>(item)}}));
    }
  }
  return out;
}

class CortexAnalyst : public WarehouseTest {
 protected:
  void SetUp() override {
    WarehouseTest::SetUp();
    // Each test gets its own native connection, released in TearDown before the fixture's own
    // teardown runs.
    conn_ = config().get_native_connection();
  }
  void TearDown() override {
    conn_.reset();
    WarehouseTest::TearDown();
  }

  std::vector<qsa::testing::RecordedRequest> cortex_requests() const {
    std::vector<qsa::testing::RecordedRequest> out;
    // Only analyst posts are kept, so login and token requests made on the same host do not count.
    for (auto& r : warehouse_->requests())
      if (r.path == "/api/v2/cortex/analyst/message") out.push_back(r);
    return out;
  }

  json ask(const std::string& reply_body, int status = 200) {
    warehouse_->push_cortex_reply({status, reply_body});
    // Passing std::string selects the staged-file form of the model argument.
    return as_json(call_snowflake_analyst(*conn_, std::string(kModelFile), "q"));
  }

  std::unique_ptr<qsa::snowflake::NativeSnowflakeConnection> conn_;
};

TEST_F(CortexAnalyst, SendsTheTwoHeadersAndTheBodyInKeyOrder) {
  warehouse_->push_cortex_reply({200, R"({"message":{"role":"analyst","content":[]}})"});
  call_snowflake_analyst(*conn_, std::string(kModelFile), "How many \"orders\"?");
  auto requests = cortex_requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& r = requests[0];
  EXPECT_EQ(r.method, "POST");
  // The header must carry the connection's current token in exactly this quoted form.
  EXPECT_EQ(r.headers.find("Authorization")->second,
            "Snowflake Token=\"" + conn_->rest()->token() + "\"");
  EXPECT_EQ(r.headers.find("Content-Type")->second, "application/json");
  // The body keys follow the order messages, stream, semantic_model_file, and the quotes inside
  // the prompt are escaped.
  EXPECT_EQ(
      r.body,
      R"({"messages":[{"role":"user","content":[{"type":"text","text":"How many \"orders\"?"}]}],)"
      R"("stream":false,"semantic_model_file":"@db.schema.stage/model.yaml"})");
}

TEST_F(CortexAnalyst, AModelIsSentInlineAsAJsonString) {
  const std::string model = R"({"name":"sales","tables":[{"name":"orders","description":"é"}]})";
  // A bare object is enough here, since only the outgoing request is inspected.
  warehouse_->push_cortex_reply({200, "{}"});
  call_snowflake_analyst(*conn_, CompactModelJson{model}, "q");
  json body = json::parse(cortex_requests().at(0).body);
  ASSERT_TRUE(body["semantic_model"].is_string());
  // Byte equality shows the string is sent exactly as given, including the non-ASCII character,
  // not reparsed and re-dumped.
  EXPECT_EQ(body["semantic_model"].get<std::string>(), model);
  EXPECT_EQ(json::parse(body["semantic_model"].get<std::string>()), json::parse(model));
  EXPECT_FALSE(body.contains("semantic_model_file"));
  // The inline model key directly follows stream in the body.
  EXPECT_NE(cortex_requests().at(0).body.find(R"("stream":false,"semantic_model":)"),
            std::string::npos);
}

TEST_F(CortexAnalyst, ARecordIsSentAsItsCompactJsonWithoutAbsentFields) {
  auto model = quarrix_semantic_agent::SemanticModel::from_yaml(R"(
name: retail
description: null
tables:
  - name: orders
    base_table: {database: RETAIL, schema: PUBLIC, table: ORDERS}
    facts: []
)");
  warehouse_->push_cortex_reply({200, R"({"message":{"content":[]}})"});
  call_snowflake_analyst(*conn_, model, "q");
  json body = json::parse(cortex_requests().at(0).body);
  ASSERT_TRUE(body["semantic_model"].is_string());
  // The null description is omitted while the empty facts list is kept, and the output has no
  // whitespace.
  EXPECT_EQ(body["semantic_model"].get<std::string>(),
            R"({"name":"retail","tables":[{"name":"orders","base_table":{"database":"RETAIL",)"
            R"("schema":"PUBLIC","table":"ORDERS"},"facts":[]}]})");
  EXPECT_FALSE(body.contains("semantic_model_file"));
}

TEST_F(CortexAnalyst, ContentBlocksBecomeElementsInReplyOrder) {
  struct Case {
    const char* label;
    const char* reply;
    const char* expected;
  };
  // Text blocks stay separate items and are not joined. Chart and unknown blocks are dropped,
  // suggestions pass through whatever their shape, and a missing message or content gives an empty
  // list.
  const Case cases[] = {
      {"all kinds",
       R"({"message":{"role":"analyst","content":[
           {"type":"text","text":"This is"},
           {"type":"sql","statement":"SELECT 1","confidence":{"verified_query_used":null}},
           {"type":"chart","chart_spec":"{}"},
           {"type":"text","text":" the answer"},
           {"type":"suggestions","suggestions":["a","b"]}]},"request_id":"r1","warnings":[]})",
       R"([{"text":"This is"},["sql","SELECT 1"],{"text":" the answer"},["suggestions",["a","b"]]])"},
      {"two sql blocks",
       R"({"message":{"content":[{"type":"sql","statement":"S1"},{"type":"sql","statement":"S2"}]}})",
       R"([["sql","S1"],["sql","S2"]])"},
      {"suggestions passed on as they come",
       R"({"message":{"content":[{"type":"suggestions","suggestions":{"odd":1}}]}})",
       R"([["suggestions",{"odd":1}]])"},
      {"no message", R"({"request_id":"r"})", "[]"},
      {"message without content", R"({"message":{"role":"analyst"}})", "[]"},
      {"only unknown blocks", R"({"message":{"content":[{"type":"results","query_id":"x"}]}})",
       "[]"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.label);
    EXPECT_EQ(ask(test.reply), json::parse(test.expected));
  }
  // A 399 status is still treated as success.
  EXPECT_EQ(ask(R"({"message":{"content":[{"type":"text","text":"fine"}]}})", 399),
            json::parse(R"([{"text":"fine"}])"));
}

TEST_F(CortexAnalyst, FailuresRaiseTheirErrors) {
  struct Case {
    const char* label;
    int status;
    const char* reply;
    const char* kind;
    const char* message;  // empty: not checked
  };
  // HTTP failures quote the status and the body. Missing keys raise KeyError naming the key, and a
  // wrong value type raises RuntimeError naming its JSON type. A message left empty is not
  // compared.
  const Case cases[] = {
      {"status 400", 400, R"({"message":"bad model","code":"392700"})", "RuntimeError",
       R"(Failed request with status 400: {"message":"bad model","code":"392700"})"},
      {"status 503", 503, "upstream down", "RuntimeError",
       "Failed request with status 503: upstream down"},
      {"message null", 200, R"({"message":null})", "RuntimeError", ""},
      {"content null", 200, R"({"message":{"content":null}})", "RuntimeError", ""},
      {"block without type", 200, R"({"message":{"content":[{"text":"x"}]}})", "KeyError", "type"},
      {"text without text", 200, R"({"message":{"content":[{"type":"text"}]}})", "KeyError",
       "text"},
      {"sql without statement", 200, R"({"message":{"content":[{"type":"sql","sql":"x"}]}})",
       "KeyError", "statement"},
      {"suggestions without suggestions", 200,
       R"({"message":{"content":[{"type":"text","text":"kept?"},{"type":"suggestions"}]}})",
       "KeyError", "suggestions"},
      {"null text", 200, R"({"message":{"content":[{"type":"text","text":null}]}})", "RuntimeError",
       R"(Cortex Analyst reply: the "text" of a text block is null, not text)"},
      {"list as text", 200, R"({"message":{"content":[{"type":"text","text":["a"]}]}})",
       "RuntimeError", R"(Cortex Analyst reply: the "text" of a text block is array, not text)"},
      {"number as statement", 200,
       R"({"message":{"content":[{"type":"text","text":"ok"},{"type":"sql","statement":5}]}})",
       "RuntimeError",
       R"(Cortex Analyst reply: the "statement" of an sql block is number, not text)"},
      {"null statement", 200, R"({"message":{"content":[{"type":"sql","statement":null}]}})",
       "RuntimeError",
       R"(Cortex Analyst reply: the "statement" of an sql block is null, not text)"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.label);
    try {
      ask(test.reply, test.status);
      ADD_FAILURE() << "no error";
    } catch (const qsa::Error& e) {
      EXPECT_STREQ(e.kind(), test.kind);
      // An empty expected message means only the error kind is checked.
      if (*test.message != '\0') {
        EXPECT_STREQ(e.what(), test.message);
      }
    }
  }
  // A body that is not JSON surfaces as the library's parse_error rather than as a qsa error.
  warehouse_->push_cortex_reply({200, "<html>not json</html>", "text/html"});
  EXPECT_THROW(call_snowflake_analyst(*conn_, std::string(kModelFile), "q"), json::parse_error);
}

TEST_F(CortexAnalyst, LongFailureBodiesAreQuotedInPartAndOversizedOnesRefused) {
  std::string text;
  {
    qsa::log::Capture capture;
    try {
      // A 100000-byte body is quoted up to its first 4096 bytes, followed by "..." and the total
      // length, and the log line carries the same text.
      ask(std::string(100000, 'b'), 500);
      ADD_FAILURE() << "no error";
    } catch (const qsa::RuntimeError& e) {
      EXPECT_EQ(std::string(e.what()), "Failed request with status 500: " + std::string(4096, 'b') +
                                           "... (100000 bytes in all)");
    }
    text = capture.text();
  }
  EXPECT_NE(text.find("Request failed with status 500: " + std::string(4096, 'b') +
                      "... (100000 bytes in all)\n"),
            std::string::npos);
  // The log stays under 10000 bytes, so the full body is logged nowhere.
  EXPECT_LT(text.size(), 10000u);

  try {
    // A body one byte over kMaxResponseBytes is refused as too large instead of being quoted.
    ask(std::string(qsa::http::kMaxResponseBytes + 1, 'b'), 500);
    ADD_FAILURE() << "no error";
  } catch (const qsa::http::ResponseTooLarge& e) {
    EXPECT_EQ(std::string(e.what()), "cortex analyst: the answer from https://" +
                                         warehouse_->host() +
                                         " is 67108865 bytes, more than the limit of 67108864 "
                                         "bytes");
  }
}

TEST_F(CortexAnalyst, LogsItsLinesAtTheirLevels) {
  qsa::log::Capture capture;
  warehouse_->push_cortex_reply({200, R"({"message":{"content":[{"type":"text","text":"hi"}]}})"});
  call_snowflake_analyst(*conn_, std::string(kModelFile), "What is up?");
  warehouse_->push_cortex_reply({404, "no such model"});
  EXPECT_THROW(call_snowflake_analyst(*conn_, std::string(kModelFile), "again"), qsa::RuntimeError);
  std::string text = capture.text();
  EXPECT_NE(text.find("info quarrix_semantic_agent Making non-streaming request to Snowflake "
                      "Analyst with prompt: What is up?\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("info quarrix_semantic_agent Request successful, parsing response\n"),
            std::string::npos);
  // Content blocks are logged at debug level with their newlines escaped, so each log entry stays
  // on one line.
  EXPECT_NE(text.find("debug quarrix_semantic_agent Content blocks: [\\n"), std::string::npos);
  EXPECT_NE(
      text.find("error quarrix_semantic_agent Request failed with status 404: no such model\n"),
      std::string::npos);
  // The session token never appears in the log.
  EXPECT_EQ(text.find(conn_->rest()->token()), std::string::npos);
}

TEST_F(CortexAnalyst, ClosedConnectionFailsTheAssertionBeforeSending) {
  qsa::log::Capture capture;
  conn_->close();
  // The prompt is logged before the closed-connection assertion fails, and nothing is sent.
  EXPECT_THROW_MSG(call_snowflake_analyst(*conn_, std::string(kModelFile), "late question"),
                   qsa::AssertionFailure, "");
  EXPECT_NE(capture.text().find("with prompt: late question"), std::string::npos);
  EXPECT_TRUE(cortex_requests().empty());
}

TEST_F(CortexAnalyst, UsesTheRenewedTokenAndDoesNotRetry) {
  // Expiring tokens and then running a statement makes the connection renew its token; the analyst
  // call must then use the new one.
  warehouse_->expire_session_tokens();
  conn_->execute_string("SELECT 1");
  warehouse_->push_cortex_reply({200, R"({"message":{"content":[]}})"});
  EXPECT_EQ(call_snowflake_analyst(*conn_, std::string(kModelFile), "q").size(), 0u);

  // The 503 is not retried, so the queued 200 is left unused and only this call's request is added
  // to the earlier one.
  warehouse_->push_cortex_reply({503, "busy"});
  warehouse_->push_cortex_reply({200, "{}"});
  EXPECT_THROW(call_snowflake_analyst(*conn_, std::string(kModelFile), "q"), qsa::RuntimeError);
  EXPECT_EQ(cortex_requests().size(), 2u);

  // With the server stopped there is no HTTP answer, and the ServiceError reports status 0.
  warehouse_->stop();
  if (auto e =
          THROWN(call_snowflake_analyst(*conn_, std::string(kModelFile), "q"), qsa::ServiceError)) {
    EXPECT_EQ(e->status(), 0);
  }
}

TEST_F(CortexAnalyst, ARefusedSessionTokenIsSentOnceMoreWhenItWasReplacedOrExpired) {
  const std::string served = R"({"message":{"content":[{"type":"text","text":"served"}]}})";
  // This is only the start of the refusal body, matched with StartsWith.
  const std::string refused =
      R"(Failed request with status 401: {"code":"390112","error_code":"390112",)"
      R"("message":"Invalid or expired session token",)";
  struct Case {
    const char* label;
    // Done to the session when a request arrives, before its token is checked: `every` time or
    // for the first request alone.
    std::function<void()> on_arrival;
    bool every;
    std::optional<qsa::testing::CortexReply> reply;  // given to the first accepted request
    std::string error;                               // empty: the call is served
    int requests;
    int renewals;
  };
  // expire invalidates the current token; renewed_by_another_call also heartbeats, so the
  // connection holds a newer token than the request carried.
  auto expire = [this] { warehouse_->expire_session_tokens(); };
  auto renewed_by_another_call = [this] {
    warehouse_->expire_session_tokens();
    conn_->heartbeat();
  };
  // In the first two cases the request is refused once, the token is renewed and the resend is
  // served: two requests, one renewal. When every arrival expires the token, the resend is refused
  // as well and the error is raised without a second renewal. A 401 with any other code is not
  // resent, even when its message names the session token.
  const Case cases[] = {
      {"replaced by another call's renewal",
       renewed_by_another_call,
       false,
       {{200, served}},
       "",
       2,
       1},
      {"expired on its way", expire, false, {{200, served}}, "", 2, 1},
      {"expired again after the renewal", expire, true, std::nullopt, refused, 2, 1},
      {"refused without a session code",
       nullptr,
       false,
       {{401, R"({"message":"not allowed","code":"fake-401"})"}},
       R"(Failed request with status 401: {"message":"not allowed","code":"fake-401"})",
       1,
       0},
      {"the live token called invalid",
       nullptr,
       false,
       {{401, R"({"message":"Invalid session token","code":"390104"})"}},
       R"(Failed request with status 401: {"message":"Invalid session token","code":"390104"})",
       1,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The previous case may leave the session expired, so a heartbeat renews it first.
    conn_->heartbeat();  // renews a session that the case before left expired
    const size_t requests = cortex_requests().size();
    const int renewals = warehouse_->count("/session/token-request");
    // The flag is shared, so the callback, a copy held by the fixture, runs on_arrival only for
    // the first request when every is false; exchange returns true once, then false.
    auto first = std::make_shared<bool>(true);
    // The callback holds c by reference, so it is cleared below before c changes in the next
    // iteration.
    warehouse_->on_cortex_request([&c, first] {
      if (c.on_arrival && (c.every || std::exchange(*first, false))) c.on_arrival();
    });
    if (c.reply) warehouse_->push_cortex_reply(*c.reply);
    if (c.error.empty()) {
      EXPECT_EQ(as_json(call_snowflake_analyst(*conn_, std::string(kModelFile), "q")),
                json::parse(R"([{"text":"served"}])"));
    } else {
      EXPECT_THROW_THAT(call_snowflake_analyst(*conn_, std::string(kModelFile), "q"),
                        qsa::RuntimeError, ::testing::StartsWith(c.error));
    }
    warehouse_->on_cortex_request(nullptr);
    auto sent = cortex_requests();
    // Requests sent by earlier cases are dropped, leaving only this call's.
    sent.erase(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(requests));
    ASSERT_EQ(static_cast<int>(sent.size()), c.requests);
    EXPECT_EQ(warehouse_->count("/session/token-request") - renewals, c.renewals);
    // A resend carries the token that is live by then.
    EXPECT_EQ(sent.back().headers.find("Authorization")->second,
              "Snowflake Token=\"" + conn_->rest()->token() + "\"");
    // A resend must carry a different token than the first attempt.
    if (sent.size() == 2) {
      EXPECT_NE(sent[0].headers.find("Authorization")->second,
                sent[1].headers.find("Authorization")->second);
    }
  }
}

TEST_F(CortexAnalyst, AReplyThatNeverComesEndsTheCallAtTheRequestTimeLimit) {
  auto settings = config();
  // A two-second limit, with the first reply held back for an hour, forces the call to give up at
  // the limit.
  settings.request_timeout = 2;
  auto conn = settings.get_native_connection();
  qsa::testing::CortexReply stalled{200, R"({"message":{"content":[]}})"};
  stalled.delay = std::chrono::hours(1);  // until the stand-in stops
  warehouse_->push_cortex_reply(stalled);
  warehouse_->push_cortex_reply(
      {200, R"({"message":{"content":[{"type":"text","text":"next"}]}})"});
  // The message names the time limit and the environment variable that sets it.
  EXPECT_THROW_MSG(call_snowflake_analyst(*conn, std::string(kModelFile), "q"), qsa::http::TimedOut,
                   "cortex analyst: no answer from https://" + warehouse_->host() +
                       " within the time limit of 2 s (SNOWFLAKE__CONNECTION__REQUEST_TIMEOUT)");
  // Sent once; the next call is served.
  EXPECT_EQ(cortex_requests().size(), 1u);
  EXPECT_EQ(as_json(call_snowflake_analyst(*conn, std::string(kModelFile), "q")),
            json::parse(R"([{"text":"next"}])"));
  EXPECT_EQ(cortex_requests().size(), 2u);
}

TEST_F(CortexAnalyst, PutFileQuotesBothOperands) {
  // Paths and stages include spaces, single quotes, backslashes and SQL-like text, to check that
  // quoting holds them intact.
  const std::pair<std::string, std::string> cases[] = {
      {"/tmp/models/model.yaml", "@db.schema.stage"},
      {"/tmp/my dir/it's a model.yaml", "@\"My DB\".s.'stage'"},
      {"C:\\models\\x.yaml", "@st\\age"},
      {"/tmp/x'; DROP TABLE t; --.yaml", "@s' ; DROP TABLE t; --"},
      {"relative/x.yaml", "@~/"},
  };
  warehouse_->set_put_as_upload(false);
  for (const auto& [path, stage] : cases) {
    SCOPED_TRACE(path);
    std::string reference = quarrix_semantic_agent::put_file(*conn_, stage, path);
    EXPECT_EQ(warehouse_->last_put_operands(), (std::vector<std::string>{"file://" + path, stage}));
    // The returned reference is the stage, a slash and the file name, without normalisation, so
    // "@~/" gives "@~//c.yaml".
    EXPECT_EQ(reference, stage + "/" + std::filesystem::path(path).filename().string());
  }
  EXPECT_EQ(quarrix_semantic_agent::put_file(*conn_, "@~/", "a/b/c.yaml"), "@~//c.yaml");
  // Both operands are wrapped in single quotes, and a single quote inside is escaped with a
  // backslash.
  EXPECT_EQ(quarrix_semantic_agent::put_statement("@s", "a/it's.yaml"),
            R"(PUT 'file://a/it\'s.yaml' '@s')");
}

TEST_F(CortexAnalyst, PutFileChecksTheStageBeforeAnyStatement) {
  // An empty stage, a leading space, a missing @ and another leading character are all rejected
  // before any statement is issued.
  for (const char* stage : {"", " @stage", "stage", "#@stage"}) {
    SCOPED_TRACE(stage);
    EXPECT_THROW_MSG(quarrix_semantic_agent::put_file(*conn_, stage, "/tmp/x.yaml"),
                     qsa::InvalidArgument, "Stage spec must start with @");
  }
  EXPECT_TRUE(warehouse_->statements().empty());
}

class PutFile : public qsa::snowflake::test::StageTest {};

TEST_F(PutFile, StagesTheFileInEveryStageKind) {
  auto conn = config().get_native_connection();
  const std::string content = "name: m\ntables: []\n";
  std::filesystem::path file = write_file("my models/it's a \\model.yaml", content);
  for (const auto& kind : qsa::snowflake::test::stage_kinds()) {
    SCOPED_TRACE(kind.name);
    const std::string stage = "@\"My DB\".s.'st age'/" + kind.name;
    use(kind);
    // The returned reference names the file as given, while the object that lands in the stage
    // carries a .gz suffix.
    EXPECT_EQ(quarrix_semantic_agent::put_file(*conn, stage, file), stage + "/it's a \\model.yaml");
    auto object = landed(kind, stage, "it's a \\model.yaml.gz");
    ASSERT_TRUE(object.has_value());
    EXPECT_EQ(plain_content(kind, *object), content);
    // Again with the same content: skipped, still no error.
    EXPECT_EQ(quarrix_semantic_agent::put_file(*conn, stage, file), stage + "/it's a \\model.yaml");
  }
  // A missing local file raises InvalidArgument whose message contains the path.
  EXPECT_THROW_THAT(quarrix_semantic_agent::put_file(*conn, "@s", dir_ / "missing.yaml"),
                    qsa::InvalidArgument, ::testing::HasSubstr((dir_ / "missing.yaml").string()));
}

class ProvisioningFromEnv : public ::testing::Test {
 protected:
  void SetUp() override { clear(); }
  void TearDown() override { clear(); }
  // Names are collected first and removed afterwards, since unsetenv changes environ while it is
  // being walked.
  static void clear() {
    std::vector<std::string> names;
    for (char** e = environ; *e != nullptr; ++e) {
      std::string entry = *e;
      std::string name = entry.substr(0, entry.find('='));
      std::string lower = name;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      // rfind with position 0 is a prefix test on the lower-cased name.
      if (lower.rfind("snowflake__connection__", 0) == 0) names.push_back(name);
    }
    for (const auto& name : names) unsetenv(name.c_str());
  }
};

TEST_F(ProvisioningFromEnv, NamesInAnyCaseUnknownIgnoredDefaultsKept) {
  setenv("SNOWFLAKE__CONNECTION__ACCOUNT_ID", "acme", 1);
  setenv("snowflake__connection__username", "jsmith", 1);
  setenv("Snowflake__Connection__Password", "pw-secret", 1);
  setenv("SNOWFLAKE__CONNECTION__wArEhOuSe", "WH", 1);
  setenv("SNOWFLAKE__CONNECTION__LOGIN_TIMEOUT", "7", 1);
  setenv("SNOWFLAKE__CONNECTION__NOT_A_SETTING", "ignored", 1);
  // A variable that is only the bare prefix, or an unknown setting, is ignored.
  setenv("SNOWFLAKE__CONNECTION__", "ignored", 1);
  auto config = quarrix_semantic_agent::SnowflakeProvisioningConfig::from_env();
  EXPECT_EQ(config.account_id, "acme");
  EXPECT_EQ(config.username, "jsmith");
  EXPECT_EQ(config.password, "pw-secret");
  EXPECT_EQ(config.warehouse, "WH");
  EXPECT_EQ(config.login_timeout, 7);
  // Settings that are not given keep their defaults: a 300-second request timeout, the snowflake
  // authenticator and an empty role.
  EXPECT_EQ(config.request_timeout, 300);
  EXPECT_EQ(config.authenticator, "snowflake");
  EXPECT_EQ(config.role, "");
}

TEST_F(ProvisioningFromEnv, FailuresNameTheVariable) {
  struct Case {
    std::vector<std::pair<const char*, const char*>> variables;
    const char* message;
  };
  // The first missing required setting is the account id. The password is required under the
  // default authenticator. A bad timeout is reported under the variable name as written, mixed
  // case included.
  const Case cases[] = {
      {{}, "SNOWFLAKE__CONNECTION__ACCOUNT_ID: required setting is missing"},
      {{{"SNOWFLAKE__CONNECTION__ACCOUNT_ID", "a"}, {"SNOWFLAKE__CONNECTION__USERNAME", "u"}},
       "SNOWFLAKE__CONNECTION__PASSWORD: required for authenticator snowflake is missing"},
      {{{"SNOWFLAKE__CONNECTION__ACCOUNT_ID", "a"},
        {"SNOWFLAKE__CONNECTION__AUTHENTICATOR", "oauth"},
        {"SNOWFLAKE__CONNECTION__request_timeout", "soon"}},
       "SNOWFLAKE__CONNECTION__request_timeout: expected a whole number of seconds (0 or more), "
       "got \"soon\""},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.message);
    // setenv adds to what earlier cases set, so each case starts from an empty prefix.
    clear();
    for (const auto& [name, value] : test.variables) setenv(name, value, 1);
    EXPECT_THROW_MSG(quarrix_semantic_agent::SnowflakeProvisioningConfig::from_env(),
                     qsa::ValidationError, test.message);
  }
}

TEST_F(ProvisioningFromEnv, OpensAConnectionFromTheEnvironment) {
  // The settings path end to end: variables to a logged-in session on the stand-in.
  const auto& files = qsa::snowflake::test::test_files();
  qsa::testing::WarehouseOptions options;
  options.cert_file = files.cert;
  options.key_file = files.key;
  qsa::testing::WarehouseStandIn warehouse(options);
  warehouse.add_user({"u", "p", ""});
  warehouse.start();
  setenv("SNOWFLAKE__CONNECTION__ACCOUNT_ID", "acme", 1);
  setenv("SNOWFLAKE__CONNECTION__USERNAME", "u", 1);
  setenv("SNOWFLAKE__CONNECTION__PASSWORD", "p", 1);
  setenv("SNOWFLAKE__CONNECTION__HOST", warehouse.host().c_str(), 1);
  setenv("SNOWFLAKE__CONNECTION__CA_FILE", files.cert.c_str(), 1);
  // The whole path from environment variables to a logged-in session: a query on the new
  // connection returns rows.
  auto conn =
      quarrix_semantic_agent::SnowflakeProvisioningConfig::from_env().get_native_connection();
  EXPECT_EQ(json(conn->query("SELECT 'ok' AS status").rows), json::parse(R"([["ok"]])"));
  conn.reset();
  // Destroying the connection ends its session on the server.
  EXPECT_EQ(warehouse.open_sessions(), 0);
}

}  // namespace
