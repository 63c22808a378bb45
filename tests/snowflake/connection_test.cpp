#include "snowflake/connection.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <thread>

#include "common/cancel.h"
#include "common/log.h"
#include "http/http.h"
#include "support/warehouse_fixture.h"

namespace {

using nlohmann::json;
using qsa::snowflake::NativeSnowflakeConnection;
using qsa::snowflake::SnowflakeError;
using qsa::snowflake::test::WarehouseTest;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class SnowflakeConnection : public WarehouseTest {
 protected:
  json login_body(size_t index = 0) const {
    size_t seen = 0;
    for (const auto& r : warehouse_->requests()) {
      if (r.path == "/session/v1/login-request" && seen++ == index) return json::parse(r.body);
    }
    return nullptr;
  }

  std::string expect_login_failure(const qsa::snowflake::SnowflakeConnectionConfig& c,
                                   const std::string& code) {
    auto e = THROWN(c.get_native_connection(), SnowflakeError);
    if (!e) return {};
    EXPECT_EQ(e->code(), code) << e->what();
    return e->what();
  }
};

TEST_F(SnowflakeConnection, PasswordLoginSendsTheAccountUserAndSessionContext) {
  auto c = config();
  c.account_id = "acme-xy12.us-east-2.aws";
  c.warehouse = "WH";
  c.database = "DB";
  c.schema = "S";
  c.role = "ANALYST";
  auto conn = c.get_native_connection();
  EXPECT_EQ(conn->host(), warehouse_->host());
  ASSERT_NE(conn->rest(), nullptr);
  EXPECT_EQ(conn->rest()->token().rfind("session-", 0), 0u);

  json data = login_body()["data"];
  EXPECT_EQ(data["ACCOUNT_NAME"], "acme-xy12");
  EXPECT_EQ(data["LOGIN_NAME"], "jsmith");
  EXPECT_EQ(data["AUTHENTICATOR"], "SNOWFLAKE");
  EXPECT_EQ(data["PASSWORD"], qsa::snowflake::test::kPassword);
  EXPECT_EQ(data["SESSION_PARAMETERS"]["C_API_QUERY_RESULT_FORMAT"], "JSON");
  const auto login = warehouse_->requests().front();
  EXPECT_EQ(login.params.find("warehouse")->second, "WH");
  EXPECT_EQ(login.params.find("databaseName")->second, "DB");
  EXPECT_EQ(login.params.find("schemaName")->second, "S");
  EXPECT_EQ(login.params.find("roleName")->second, "ANALYST");
  EXPECT_TRUE(login.params.count("requestId"));
  EXPECT_TRUE(login.params.count("request_guid"));
  EXPECT_FALSE(login.headers.count("Authorization"));
}

TEST_F(SnowflakeConnection, KeyPairAndOAuthLogins) {
  const auto& files = qsa::snowflake::test::test_files();
  auto pem = config();
  pem.password.clear();
  pem.authenticator = "SNOWFLAKE_JWT";
  pem.private_key = files.rsa.private_pem;
  EXPECT_NE(pem.get_native_connection()->rest(), nullptr);
  EXPECT_EQ(login_body(0)["data"]["AUTHENTICATOR"], "SNOWFLAKE_JWT");
  EXPECT_FALSE(login_body(0)["data"].contains("PASSWORD"));

  auto path = config();
  path.password.clear();
  path.username = "keyuser";
  path.authenticator = "snowflake_jwt";
  path.private_key_path = files.rsa_encrypted_path;
  path.private_key_password = qsa::snowflake::test::kKeyPassword;
  EXPECT_NE(path.get_native_connection()->rest(), nullptr);

  auto oauth = config();
  oauth.username.clear();
  oauth.password.clear();
  oauth.authenticator = "oauth";
  oauth.token = "oauth-access-token-never-logged";
  EXPECT_NE(oauth.get_native_connection()->rest(), nullptr);
  EXPECT_EQ(login_body(2)["data"]["AUTHENTICATOR"], "OAUTH");
  EXPECT_EQ(login_body(2)["data"]["TOKEN"], "oauth-access-token-never-logged");
}

TEST_F(SnowflakeConnection, RefusedLoginsCarryTheServerCodeAndNoSecret) {
  const auto& files = qsa::snowflake::test::test_files();
  auto bad_password = config();
  bad_password.password = "wrong-password-123";
  std::string message = expect_login_failure(bad_password, "390100");
  EXPECT_EQ(message,
            "snowflake: login to account \"acme-xy12\" as \"jsmith\" failed: 390100: Incorrect "
            "username or password was specified.");

  auto wrong_key = config();
  wrong_key.authenticator = "snowflake_jwt";
  wrong_key.private_key = files.rsa_encrypted.private_pem;  // belongs to keyuser
  wrong_key.private_key_password = qsa::snowflake::test::kKeyPassword;
  expect_login_failure(wrong_key, "390144");

  warehouse_->set_jwt_clock_skew(std::chrono::hours(2));  // the token has expired
  auto expired = config();
  expired.authenticator = "snowflake_jwt";
  expired.private_key = files.rsa.private_pem;
  expect_login_failure(expired, "390144");

  auto oauth = config();
  oauth.authenticator = "oauth";
  oauth.token = "revoked-token";
  message = expect_login_failure(oauth, "390303");
  EXPECT_EQ(message.find("revoked-token"), std::string::npos);

  auto account = config();
  account.account_id = "other";
  expect_login_failure(account, "390201");
  EXPECT_EQ(warehouse_->open_sessions(), 0);
}

TEST_F(SnowflakeConnection, TlsIsVerifiedAgainstTheSystemStoreUnlessACaFileIsGiven) {
  auto c = config();
  c.ca_file.clear();
  const char* saved = std::getenv("SSL_CERT_FILE");
  std::string saved_value = saved ? saved : "";
  unsetenv("SSL_CERT_FILE");
  if (auto e = THROWN(c.get_native_connection(), qsa::ServiceError)) {
    EXPECT_EQ(e->status(), 0);
  }
  setenv("SSL_CERT_FILE", qsa::snowflake::test::test_files().cert.c_str(), 1);
  EXPECT_NO_THROW(c.get_native_connection());
  if (saved)
    setenv("SSL_CERT_FILE", saved_value.c_str(), 1);
  else
    unsetenv("SSL_CERT_FILE");
}

TEST_F(SnowflakeConnection, EveryColumnTypeBecomesItsJsonValue) {
  warehouse_->execute(R"(
    CREATE TABLE t (i INTEGER, big NUMBER(38,0), d DECIMAL(10,2), r REAL, s VARCHAR, b BOOLEAN,
                    dt DATE, tm TIME, ntz TIMESTAMP_NTZ, ltz TIMESTAMP_LTZ, tz TIMESTAMP_TZ,
                    v VARIANT, o OBJECT, a ARRAY, bin BINARY);
    INSERT INTO t VALUES (42, '1180591620717411303424', 12.5, 1.25, 'héllo "x"', 1,
                          '2024-01-01', '12:34:56.5', '2024-01-01 12:34:56.123',
                          '2024-01-01 12:34:56', '2024-01-01 14:34:56.123+02:00',
                          '{"k": [1, 2]}', '{}', '[1, "a"]', x'DEADBEEF');
    INSERT INTO t VALUES (NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
                          NULL, NULL, NULL);)");
  auto conn = config().get_native_connection();
  auto result = conn->query("SELECT * FROM t");
  EXPECT_EQ(result.columns, (std::vector<std::string>{"i", "big", "d", "r", "s", "b", "dt", "tm",
                                                      "ntz", "ltz", "tz", "v", "o", "a", "bin"}));
  ASSERT_EQ(result.rows.size(), 2u);
  EXPECT_EQ(json(result.rows[0]), json::parse(R"([42, "1180591620717411303424", 12.5, 1.25,
      "héllo \"x\"", true, "2024-01-01", "12:34:56.500000000", "2024-01-01T12:34:56.123000000",
      "2024-01-01T12:34:56.000000000Z", "2024-01-01T14:34:56.123000000+02:00", {"k": [1, 2]}, {},
      [1, "a"], "DEADBEEF"])"));
  EXPECT_EQ(json(result.rows[1]), json(std::vector<json>(15, nullptr)));

  auto expression = conn->query("SELECT 1 AS one, 'x' AS s, 2.5 AS f, NULL AS n");
  EXPECT_EQ(expression.columns, (std::vector<std::string>{"one", "s", "f", "n"}));
  EXPECT_EQ(json(expression.rows), json::parse(R"([[1, "x", 2.5, null]])"));
  EXPECT_TRUE(conn->query("SELECT * FROM t WHERE 0").rows.empty());
}

TEST_F(SnowflakeConnection, LargeResultsArriveInChunksInOrder) {
  warehouse_->execute(R"(
    CREATE TABLE n (id INTEGER, label TEXT);
    WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 2500)
    INSERT INTO n SELECT x, 'row ' || x FROM c;)");
  auto conn = config().get_native_connection();
  for (bool gzip : {true, false}) {
    SCOPED_TRACE(gzip);
    int before = static_cast<int>(warehouse_->requests().size());
    warehouse_->set_chunking(100, 700, gzip);
    auto result = conn->query("SELECT id, label FROM n ORDER BY id");
    ASSERT_EQ(result.rows.size(), 2500u);
    for (size_t i = 0; i < result.rows.size(); ++i) {
      ASSERT_EQ(result.rows[i][0], static_cast<int64_t>(i + 1));
      ASSERT_EQ(result.rows[i][1], "row " + std::to_string(i + 1));
    }
    auto requests = warehouse_->requests();
    int chunk_gets = 0;
    for (size_t i = static_cast<size_t>(before); i < requests.size(); ++i) {
      if (requests[i].path.rfind("/chunks/", 0) == 0) {
        ++chunk_gets;
        EXPECT_FALSE(requests[i].headers.count("Authorization"));
      }
    }
    EXPECT_EQ(chunk_gets, 4);  // 2400 rows in chunks of 700
  }
}

// `head`, then `count` copies of `fill`, then `tail`, gzip-compressed a piece at a time, so that
// the whole text is never held.
std::string gzip_long_text(std::string_view head, char fill, size_t count, std::string_view tail) {
  z_stream stream{};
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_RLE);
  std::string out;
  auto feed = [&](std::string_view in, int flush) {
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    stream.avail_in = static_cast<uInt>(in.size());
    do {
      char buffer[16384];
      stream.next_out = reinterpret_cast<Bytef*>(buffer);
      stream.avail_out = sizeof buffer;
      deflate(&stream, flush);
      out.append(buffer, sizeof buffer - stream.avail_out);
    } while (stream.avail_out == 0);
  };
  const std::string piece(size_t{1} << 20, fill);
  feed(head, Z_NO_FLUSH);
  for (size_t left = count; left > 0;) {
    size_t part = std::min(left, piece.size());
    feed(std::string_view(piece).substr(0, part), Z_NO_FLUSH);
    left -= part;
  }
  feed(tail, Z_FINISH);
  deflateEnd(&stream);
  return out;
}

TEST_F(SnowflakeConnection, AChunkThatInflatesBeyondTheAnswerLimitIsRefused) {
  // One row whose text inflates to one byte more than an answer may hold, from about 65 KB.
  const std::string bomb = gzip_long_text("[\"", 'a', qsa::http::kMaxResponseBytes - 3, "\"]");
  ASSERT_LT(bomb.size(), 100'000u) << bomb.size();
  const std::string url = warehouse_->add_chunk(bomb);
  warehouse_->set_chunking(1, 1, true);
  warehouse_->set_answer_rewrite([&](json& answer) {
    for (auto& chunk : answer["data"]["chunks"]) chunk["url"] = url;
  });
  auto conn = config().get_native_connection();
  EXPECT_THROW_MSG(conn->query("SELECT 'x' AS s UNION ALL SELECT 'y'"), qsa::http::ResponseTooLarge,
                   "snowflake: the answer from " + warehouse_->base_url() +
                       " is larger than the limit of 67108864 bytes");
}

TEST_F(SnowflakeConnection, PollsWhileTheQueryIsInProgress) {
  warehouse_->set_in_progress_polls(3);
  auto conn = config().get_native_connection();
  auto result = conn->query("SELECT 7 AS seven");
  EXPECT_EQ(json(result.rows), json::parse("[[7]]"));
  int polls = 0;
  for (const auto& r : warehouse_->requests()) polls += r.path.find("/result") != std::string::npos;
  EXPECT_EQ(polls, 3);
}

TEST_F(SnowflakeConnection, AnswersLeadTheClientNowhereButTheAccountsHostAndHttps) {
  qsa::testing::IdlePort bystander;
  const std::string elsewhere = "127.0.0.1:" + std::to_string(bystander.port());
  auto c = config();
  c.request_timeout = 2;  // bounds the wait of a client that does reach the bystander
  auto conn = c.get_native_connection();

  // A result poll carries the session token: only a path on the account's host is followed.
  struct Case {
    std::string result_url;
    std::string shown;
  } cases[] = {
      {"@" + elsewhere + "/queries/x/result", "@" + elsewhere + "/queries/x/result"},
      {"//" + elsewhere + "/queries/x/result", "//" + elsewhere + "/queries/x/result"},
      {"https://" + elsewhere + "/queries/x/result", "https://" + elsewhere + "/queries/x/result"},
      {"/\\" + elsewhere + "/queries/x/result", "/\\" + elsewhere + "/queries/x/result"},
      {"queries/x/result", "queries/x/result"},
      {"/queries/x/result\r\nHost: " + elsewhere, "/queries/x/result\\r\\nHost: " + elsewhere},
  };
  warehouse_->set_in_progress_polls(1);
  for (const Case& test : cases) {
    SCOPED_TRACE(test.result_url);
    warehouse_->set_answer_rewrite([&](json& answer) {
      if (answer["code"] == "333333") answer["data"]["getResultUrl"] = test.result_url;
    });
    EXPECT_THROW_MSG(conn->query("SELECT 1"), SnowflakeError,
                     "snowflake: the result URL of the statement is not a path on the account's "
                     "host: \"" +
                         test.shown + "\"");
  }

  // Result chunks may come from another host (a store's presigned URL), but only over http(s).
  warehouse_->set_in_progress_polls(0);
  warehouse_->set_chunking(1, 1, true);
  warehouse_->set_answer_rewrite([&](json& answer) {
    for (auto& chunk : answer["data"]["chunks"]) chunk["url"] = "gopher://" + elsewhere + "/_x";
  });
  EXPECT_THROW_THAT(conn->query("SELECT 1 UNION ALL SELECT 2"), qsa::ServiceError,
                    HasSubstr("snowflake: request to gopher://" + elsewhere + " failed"));

  EXPECT_EQ(bystander.take_connections(), 0);
  warehouse_->set_answer_rewrite(nullptr);
  EXPECT_EQ(json(conn->query("SELECT 1 UNION ALL SELECT 2").rows), json::parse("[[1], [2]]"));
}

TEST_F(SnowflakeConnection, ACancelledStatementIsAbortedOnTheServer) {
  // The statement runs on in the warehouse, while its request (or, once it is answered "in
  // progress", its last poll) waits for the result, until the call is cancelled.
  warehouse_->set_statements_running(true);
  for (int polls : {0, 2}) {
    SCOPED_TRACE(polls == 0 ? "waiting on the statement request" : "waiting on a poll");
    warehouse_->set_in_progress_polls(polls);
    auto conn = config().get_native_connection();
    const auto before = static_cast<std::ptrdiff_t>(warehouse_->requests().size());
    const auto aborted = warehouse_->aborts().size();
    auto waiting = [&] {
      auto requests = warehouse_->requests();
      auto sent = std::count_if(requests.begin() + before, requests.end(), [](const auto& r) {
        return r.path == "/queries/v1/query-request";
      });
      auto polled = std::count_if(requests.begin() + before, requests.end(),
                                  [](const auto& r) { return r.path.ends_with("/result"); });
      return sent == 1 && polled == polls;
    };
    qsa::Cancellation cancellation;
    std::thread call([&] {
      qsa::CancellationScope scope(&cancellation);
      EXPECT_THROW(conn->query("SELECT 1 AS one"), qsa::Cancelled);
    });
    for (int i = 0; i < 6000 && !waiting(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    cancellation.cancel();
    call.join();

    std::string request_id;
    for (const auto& r : warehouse_->requests())
      if (r.path == "/queries/v1/query-request") request_id = r.params.find("requestId")->second;
    auto aborts = warehouse_->aborts();
    ASSERT_EQ(aborts.size(), aborted + 1);
    EXPECT_EQ(aborts.back().request_id, request_id);
    EXPECT_EQ(aborts.back().sql, "SELECT 1 AS one");
  }

  // Cancelled before it is sent, a statement is neither run nor aborted.
  auto conn = config().get_native_connection();
  const auto statements = warehouse_->statements().size();
  const auto aborted = warehouse_->aborts().size();
  qsa::Cancellation cancellation;
  cancellation.cancel();
  {
    qsa::CancellationScope scope(&cancellation);
    EXPECT_THROW(conn->query("SELECT 2"), qsa::Cancelled);
  }
  EXPECT_EQ(warehouse_->statements().size(), statements);
  EXPECT_EQ(warehouse_->aborts().size(), aborted);
}

TEST_F(SnowflakeConnection, SqlErrorsCarryCodeStateAndQueryId) {
  auto conn = config().get_native_connection();
  if (auto e = THROWN(conn->execute_string("SELECT * FROM missing_table"), SnowflakeError)) {
    EXPECT_EQ(e->code(), "001003");
    EXPECT_EQ(e->sql_state(), "42000");
    EXPECT_FALSE(e->query_id().empty());
    EXPECT_EQ(std::string(e->what()),
              "snowflake: statement failed: 001003 (42000): SQL compilation error:\nno such table: "
              "missing_table");
  }
  EXPECT_NO_THROW(conn->execute_string("CREATE TABLE ok (x INTEGER)"));
}

TEST_F(SnowflakeConnection, ArrowResultsFailClearly) {
  warehouse_->set_arrow_results(true);
  auto conn = config().get_native_connection();
  EXPECT_THROW_THAT(
      conn->query("SELECT 1"), SnowflakeError,
      StartsWith("snowflake: the server answered in Arrow format, which this client cannot read"));
}

TEST_F(SnowflakeConnection, ExpiredSessionIsRenewedOnceForConcurrentStatements) {
  auto conn = config().get_native_connection();
  std::string first_token = conn->rest()->token();
  warehouse_->expire_session_tokens();
  warehouse_->set_statement_delay(std::chrono::milliseconds(20));
  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      auto result = conn->query("SELECT " + std::to_string(i) + " AS v");
      if (result.rows.size() == 1 && result.rows[0][0] == i) ++ok;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok, 8);
  EXPECT_EQ(warehouse_->count("/session/token-request"), 1);
  EXPECT_EQ(warehouse_->count("/session/v1/login-request"), 1);
  EXPECT_NE(conn->rest()->token(), first_token);
}

TEST_F(SnowflakeConnection, ExpiredMasterTokenLogsInAgain) {
  auto conn = config().get_native_connection();
  warehouse_->expire_session_tokens();
  warehouse_->expire_master_tokens();
  EXPECT_NO_THROW(conn->execute_string("SELECT 1"));
  EXPECT_EQ(warehouse_->count("/session/token-request"), 1);
  EXPECT_EQ(warehouse_->count("/session/v1/login-request"), 2);
  EXPECT_NO_THROW(conn->heartbeat());
}

TEST_F(SnowflakeConnection, ScopeExitClosesTheSessionAlsoOnFailure) {
  {
    auto conn = config().get_native_connection();
    EXPECT_EQ(warehouse_->open_sessions(), 1);
  }
  EXPECT_EQ(warehouse_->open_sessions(), 0);
  EXPECT_EQ(warehouse_->count("/session"), 1);

  try {
    auto conn = config().get_native_connection();
    conn->execute_string("SELECT * FROM nowhere");
  } catch (const SnowflakeError&) {
  }
  EXPECT_EQ(warehouse_->open_sessions(), 0);

  auto conn = config().get_native_connection();
  conn->close();
  conn->close();
  EXPECT_EQ(conn->rest(), nullptr);
  EXPECT_THROW(conn->execute_string("SELECT 1"), SnowflakeError);
  EXPECT_EQ(warehouse_->count("/session"), 3);
}

TEST_F(SnowflakeConnection, NoSecretReachesTheLog) {
  auto logger = qsa::log::named("snowflake");
  auto level = logger->level();
  logger->set_level(spdlog::level::debug);
  std::string text;
  {
    qsa::log::Capture capture;
    const auto& files = qsa::snowflake::test::test_files();
    {
      auto conn = config().get_native_connection();
      warehouse_->expire_session_tokens();
      warehouse_->expire_master_tokens();
      conn->query("SELECT 1");
      warehouse_->expire_session_tokens();
      conn->query("SELECT 2");
    }
    auto jwt = config();
    jwt.username = "keyuser";
    jwt.authenticator = "snowflake_jwt";
    jwt.private_key_path = files.rsa_encrypted_path;
    jwt.private_key_password = qsa::snowflake::test::kKeyPassword;
    jwt.get_native_connection();
    auto bad = config();
    bad.password = "another-secret-xyz";
    EXPECT_THROW(bad.get_native_connection(), SnowflakeError);
    text = capture.text();
  }
  logger->set_level(level);
  EXPECT_NE(text.find("snowflake: logged in"), std::string::npos) << text;
  std::vector<std::string> secrets = {qsa::snowflake::test::kPassword,
                                      qsa::snowflake::test::kKeyPassword,
                                      "another-secret-xyz",
                                      "PRIVATE KEY",
                                      "session-",
                                      "master-"};
  for (const auto& r : warehouse_->requests()) {
    json body = json::parse(r.body, nullptr, false);
    if (body.is_object() && body.contains("data") && body["data"].is_object() &&
        body["data"].contains("TOKEN"))
      secrets.push_back(body["data"]["TOKEN"]);
  }
  for (const auto& secret : secrets) EXPECT_EQ(text.find(secret), std::string::npos) << secret;
}

}  // namespace
