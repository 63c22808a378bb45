// The session over time: token lives kept and renewed before use, tokens registered for masking,
// statements resent after 429/5xx answers or cut off, bounded answers, account identifiers with a
// region.

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "common/secrets.h"
#include "http/http.h"
#include "snowflake/connection.h"
#include "support/warehouse_fixture.h"

namespace {

using nlohmann::json;
using qsa::snowflake::SnowflakeError;
using qsa::snowflake::test::WarehouseTest;
using ::testing::HasSubstr;

class SnowflakeSession : public WarehouseTest {
 protected:
  std::vector<qsa::testing::RecordedRequest> statement_requests() const {
    std::vector<qsa::testing::RecordedRequest> out;
    for (auto& r : warehouse_->requests())
      if (r.path == "/queries/v1/query-request") out.push_back(r);
    return out;
  }
};

TEST_F(SnowflakeSession,
       StatementsAnswered429Or5xxOrCutOffAreResentWithBackoffABoundedNumberOfTimes) {
  struct Case {
    int failures;
    int status;
    std::string body;
    int sends;
    bool succeeds;
  } cases[] = {
      {2, 503, "<html>busy</html>", 3, true},
      {1, 500, R"({"success":false,"code":"000000","message":"internal"})", 2, true},
      {10, 429, "slow down", 6, false},
      {1, 0, R"({"success":tr)", 2, true},
      {6, 0, R"({"success":tr)", 6, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    warehouse_ = nullptr;
    SetUp();
    auto conn = config().get_native_connection();
    std::vector<std::chrono::milliseconds> waits;
    // The sleeper records each backoff delay instead of waiting, so the test runs at once.
    conn->set_sleeper([&](std::chrono::milliseconds delay) { waits.push_back(delay); });
    // Status 0 with a truncated body stands for an answer cut off mid-way. The cases show at most
    // 6 sends in all: 10 failures give 6 sends and an error, and 6 cut-offs also fail.
    warehouse_->fail_next_statements(c.failures, c.status, c.body);
    if (c.succeeds) {
      EXPECT_EQ(conn->query("SELECT 7 AS v").rows.at(0).at(0), 7);
    } else {
      if (auto e = THROWN(conn->query("SELECT 7 AS v"), qsa::ServiceError)) {
        EXPECT_EQ(e->status(), c.status);
        std::string expected =
            c.status == 0 ? "snowflake: request to https://" + warehouse_->host() + " failed"
                          : "HTTP " + std::to_string(c.status) + ": " + c.body;
        EXPECT_THAT(std::string(e->what()), HasSubstr(expected));
      }
    }
    auto sent = statement_requests();
    ASSERT_EQ(static_cast<int>(sent.size()), c.sends);
    std::set<std::string> guids;
    for (size_t i = 0; i < sent.size(); ++i) {
      // Every resend must reuse the first send's requestId and carry a new request_guid, checked
      // for uniqueness below. From the second send on, retryCount must equal the resend number.
      EXPECT_EQ(sent[i].params.find("requestId")->second, sent[0].params.find("requestId")->second);
      guids.insert(sent[i].params.find("request_guid")->second);
      auto retry = sent[i].params.find("retryCount");
      if (i == 0) {
        EXPECT_EQ(retry, sent[i].params.end());
      } else {
        ASSERT_NE(retry, sent[i].params.end());
        EXPECT_EQ(retry->second, std::to_string(i));
      }
    }
    EXPECT_EQ(guids.size(), sent.size());
    ASSERT_EQ(static_cast<int>(waits.size()), c.sends - 1);
    // Backoff doubles from one second and is capped at 16 s: 1000, 2000, 4000, 8000, then 16000 ms
    // for the five waits of a six-send case.
    for (size_t i = 0; i < waits.size(); ++i)
      EXPECT_EQ(waits[i], std::chrono::milliseconds(std::min(16000, 1000 << i)));
  }
}

TEST_F(SnowflakeSession, LongServerMessagesAreQuotedInPartAndOversizedAnswersRefused) {
  auto conn = config().get_native_connection();
  std::string message(100000, 'm');
  warehouse_->fail_next_statements(
      1, 200, json{{"success", false}, {"code", "001003"}, {"message", message}}.dump());
  // Only the first 4096 characters of the server message are quoted, followed by the message's
  // full length.
  EXPECT_THROW_MSG(conn->execute_string("SELECT 1"), SnowflakeError,
                   "snowflake: statement failed: 001003: " + std::string(4096, 'm') +
                       "... (100000 bytes in all)");

  int sends = static_cast<int>(statement_requests().size());
  // An answer one byte over the limit, 67108865 against 67108864 bytes, is refused. It must not be
  // resent: exactly one more send is counted.
  warehouse_->fail_next_statements(1, 200, std::string(qsa::http::kMaxResponseBytes + 1, 'x'));
  EXPECT_THROW_MSG(conn->execute_string("SELECT 1"), qsa::http::ResponseTooLarge,
                   "snowflake: the answer from https://" + warehouse_->host() +
                       " is 67108865 bytes, more than the limit of 67108864 bytes");
  EXPECT_EQ(static_cast<int>(statement_requests().size()), sends + 1);
}

TEST_F(SnowflakeSession, LiveTokensAreMaskedAndReplacedOnesForgotten) {
  auto conn = config().get_native_connection();
  std::string first = conn->rest()->token();
  // A live session token is registered so that mask replaces it wherever it appears in a string.
  EXPECT_EQ(qsa::secrets::mask("t=" + first), "t=****");
  warehouse_->expire_session_tokens();
  conn->execute_string("SELECT 1");
  std::string second = conn->rest()->token();
  ASSERT_NE(second, first);
  EXPECT_EQ(qsa::secrets::mask(second), "****");
  // Once renewal replaces a token, the old one is no longer masked; closing the connection
  // unregisters the current one too.
  EXPECT_EQ(qsa::secrets::mask(first), first);
  conn->close();
  EXPECT_EQ(qsa::secrets::mask(second), second);
}

class ShortLivedTokens : public SnowflakeSession {
 protected:
  // Session tokens last 2 s and the master token 5 s, so both expiries can be crossed within one
  // test.
  void configure(qsa::testing::WarehouseOptions& options) override {
    options.session_validity = std::chrono::seconds(2);
    options.master_validity = std::chrono::seconds(5);
  }
};

TEST_F(ShortLivedTokens, TokensAreRenewedBeforeUseAndTheSessionLoggedInAgainAfterTheMaster) {
  auto conn = config().get_native_connection();
  // The login came before this point, so both tokens' lives are counted from before it.
  const auto start = std::chrono::steady_clock::now();
  std::string first = conn->rest()->token();
  EXPECT_EQ(warehouse_->count("/session/token-request"), 0);

  // Just past the 2-second session life, asking for the token alone triggers one renewal request
  // and no statement.
  std::this_thread::sleep_until(start + std::chrono::milliseconds(2100));
  std::string renewed = conn->rest()->token();
  EXPECT_NE(renewed, first);
  EXPECT_EQ(warehouse_->count("/session/token-request"), 1);
  EXPECT_EQ(warehouse_->count("/queries/v1/query-request"), 0);
  EXPECT_EQ(conn->query("SELECT 1 AS v").rows.size(), 1u);
  EXPECT_EQ(warehouse_->count("/queries/v1/query-request"), 1);

  // The master token's life is over: no renewal is tried, the client logs in again.
  std::this_thread::sleep_until(start + std::chrono::milliseconds(5200));
  EXPECT_EQ(conn->query("SELECT 2 AS v").rows.size(), 1u);
  EXPECT_EQ(warehouse_->count("/session/token-request"), 1);
  // After the master token's 5 seconds, no renewal is tried: a second login replaces the session.
  EXPECT_EQ(warehouse_->count("/session/v1/login-request"), 2);
  EXPECT_EQ(warehouse_->count("/queries/v1/query-request"), 2);
}

class RegionAccount : public SnowflakeSession {
 protected:
  void configure(qsa::testing::WarehouseOptions& options) override {
    options.account = "xy12345.us-east-2.aws";
  }
};

TEST_F(RegionAccount, AnAccountLocatorWithRegionLogsInWithPasswordAndKeyPair) {
  auto password = config();
  password.account_id = "xy12345.us-east-2.aws";
  EXPECT_NO_THROW(password.get_native_connection()->execute_string("SELECT 1"));
  auto key_pair = password;
  key_pair.authenticator = "snowflake_jwt";
  key_pair.private_key = qsa::snowflake::test::test_files().rsa.private_pem;
  EXPECT_NO_THROW(key_pair.get_native_connection()->execute_string("SELECT 1"));
  int logins = 0;
  for (const auto& r : warehouse_->requests()) {
    if (r.path != "/session/v1/login-request") continue;
    ++logins;
    // Both the password and the key-pair login send the account name with the region dropped and
    // its case kept, unlike the upper-cased name used in the token.
    EXPECT_EQ(json::parse(r.body)["data"]["ACCOUNT_NAME"], "xy12345");
  }
  EXPECT_EQ(logins, 2);
}

}  // namespace
