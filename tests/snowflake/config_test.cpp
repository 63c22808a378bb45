#include "snowflake/config.h"

#include <gtest/gtest.h>

#include "common/errors.h"
#include "common/log.h"
#include "common/secrets.h"
#include "support/test_support.h"

namespace {

using qsa::snowflake::SnowflakeConnectionConfig;
using ::testing::AllOf;
using ::testing::Eq;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

SnowflakeConnectionConfig base() {
  SnowflakeConnectionConfig c;
  c.account_id = "acme";
  c.username = "u";
  c.password = "secret-value-1";
  return c;
}

TEST(SnowflakeConfig, ValidationNamesTheVariableAndNeverTheSecret) {
  struct Case {
    const char* label;
    void (*change)(SnowflakeConnectionConfig&);
    const char* message;
  };
  const Case cases[] = {
      {"no account", [](SnowflakeConnectionConfig& c) { c.account_id.clear(); },
       "P_ACCOUNT_ID: required setting is missing"},
      {"password login without user", [](SnowflakeConnectionConfig& c) { c.username.clear(); },
       "P_USERNAME: required for authenticator snowflake is missing"},
      {"password login without password", [](SnowflakeConnectionConfig& c) { c.password.clear(); },
       "P_PASSWORD: required for authenticator snowflake is missing"},
      {"key pair without key",
       [](SnowflakeConnectionConfig& c) { c.authenticator = "SNOWFLAKE_JWT"; },
       "P_PRIVATE_KEY or P_PRIVATE_KEY_PATH: required for authenticator snowflake_jwt is missing"},
      {"oauth without token", [](SnowflakeConnectionConfig& c) { c.authenticator = "OAuth"; },
       "P_TOKEN: required for authenticator oauth is missing"},
      {"unknown authenticator",
       [](SnowflakeConnectionConfig& c) { c.authenticator = "externalbrowser"; },
       "P_AUTHENTICATOR: unknown authenticator \"externalbrowser\" (expected snowflake, "
       "snowflake_jwt or oauth)"},
      {"host with scheme", [](SnowflakeConnectionConfig& c) { c.host = "https://x"; },
       "P_HOST: expected name[:port] without scheme or path, got \"https://x\""},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.label);
    auto c = base();
    test.change(c);
    EXPECT_THROW_THAT(c.validate("P_"), qsa::ValidationError,
                      AllOf(Eq(test.message), Not(HasSubstr("secret-value-1"))));
  }
}

TEST(SnowflakeConfig, ConfiguredSecretsAreMaskedWhereverTheyAreEchoed) {
  // A login failure whose answer echoes the request must not show a configured secret.
  const std::pair<const char*, const char*> secrets[] = {
      {"password", "pw-echoed-1"},
      {"token", "oauth-echoed-2"},
      {"private_key_password", "pkpw-echoed-3"},
      {"private_key", "-----BEGIN PRIVATE KEY-----\nMIIEecho\n-----END PRIVATE KEY-----"},
  };
  SnowflakeConnectionConfig c;
  for (const auto& [name, value] : secrets) c.set(name, value, "P_X");
  c.set("username", "echoed-user", "P_USERNAME");
  qsa::log::Capture capture;
  for (const auto& [name, value] : secrets) {
    SCOPED_TRACE(name);
    qsa::ServiceError error("snowflake", 401, std::string("login failed: ") + value, value);
    EXPECT_STREQ(error.what(), "login failed: ****");
    EXPECT_EQ(error.body(), "****");
    qsa::log::warning("echo: {}", value);
  }
  EXPECT_EQ(capture.text().find("echoed-"), std::string::npos) << capture.text();
  EXPECT_EQ(capture.text().find("MIIEecho"), std::string::npos) << capture.text();
  EXPECT_EQ(qsa::secrets::mask("user echoed-user"), "user echoed-user");
}

TEST(SnowflakeConfig, EachAuthenticatorAcceptsItsSettings) {
  auto password = base();
  EXPECT_NO_THROW(password.validate());
  auto jwt = base();
  jwt.password.clear();
  jwt.authenticator = "snowflake_jwt";
  jwt.private_key_path = "/k.p8";
  EXPECT_NO_THROW(jwt.validate());
  SnowflakeConnectionConfig oauth;
  oauth.account_id = "acme";
  oauth.authenticator = "oauth";
  oauth.token = "t";
  EXPECT_NO_THROW(oauth.validate());
}

TEST(SnowflakeConfig, NumbersParseOrFailNamingTheVariable) {
  SnowflakeConnectionConfig c;
  c.set("login_timeout", " 15 ", "VAR_LOGIN");
  EXPECT_EQ(c.login_timeout, 15);
  c.set("request_timeout", "0", "VAR_REQ");
  EXPECT_EQ(c.request_timeout, 0);
  for (const char* bad : {"", "ten", "1.5", "-3", "99999999999"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW_THAT(c.set("login_timeout", bad, "VAR_LOGIN"), qsa::ValidationError,
                      StartsWith("VAR_LOGIN: expected a whole number"));
  }
  EXPECT_THROW(c.set("nope", "x", "V"), qsa::KeyError);
}

TEST(SnowflakeConfig, HostDefaultsToTheAccountDomain) {
  auto c = base();
  c.account_id = "xy12345.us-east-2.aws";
  EXPECT_EQ(c.effective_host(), "xy12345.us-east-2.aws.snowflakecomputing.com");
  c.host = "127.0.0.1:8443";
  EXPECT_EQ(c.effective_host(), "127.0.0.1:8443");
}

}  // namespace
