/*
 * Checks the key-pair login pieces: account names cut down for the token, the three-part signed
 * token with its header and claims, loading plain and encrypted PEM keys, and the two base64
 * alphabets. The signed token is split at its dots and its base64url parts are decoded here, so
 * the claims are read back as JSON rather than compared as text.
 */
#include "snowflake/jwt.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/errors.h"
#include "support/warehouse_fixture.h"

namespace {

using qsa::snowflake::PrivateKey;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

// Decodes base64url for reading the token back: it maps the URL alphabet onto the standard one,
// pads to a multiple of four, then shifts six bits per character into a buffer and emits a byte
// whenever eight or more are held. For example, "Zg==" gives 25 and 32, twelve bits, and
// (25<<6|32)>>4 = 102, which is "f".
std::string decode_base64url(std::string text) {
  for (char& c : text) {
    if (c == '-') c = '+';
    if (c == '_') c = '/';
  }
  while (text.size() % 4 != 0) text += '=';
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (char c : text) {
    if (c == '=') break;
    buffer = (buffer << 6) | static_cast<unsigned>(alphabet.find(c));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  return out;
}

// The cases show the part from the first dot dropped, a hyphenated name kept whole when it stands
// alone, and, before ".global", the hyphen part dropped too.
TEST(SnowflakeJwt, AccountNameDropsRegionAndIsUpperCase) {
  const std::pair<const char*, const char*> cases[] = {
      {"xy12345.us-east-2.aws", "XY12345"},
      {"myorg-myacct", "MYORG-MYACCT"},
      {"xy12345", "XY12345"},
      {"xy12345-org.global", "XY12345"},
  };
  for (const auto& [account, expected] : cases)
    EXPECT_EQ(qsa::snowflake::jwt_account_name(account), expected);
}

TEST(SnowflakeJwt, ClaimsAndHeader) {
  const auto& files = qsa::snowflake::test::test_files();
  PrivateKey key = PrivateKey::from_pem(files.rsa.private_pem, "");
  // A fixed instant makes iat and exp exact: the expected exp is 60 seconds after it.
  auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1700000000));
  std::string jwt = qsa::snowflake::make_login_jwt(key, "xy12345.us-east-2.aws", "jsmith", now);
  auto first = jwt.find('.');
  auto second = jwt.find('.', first + 1);
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(nlohmann::json::parse(decode_base64url(jwt.substr(0, first))),
            nlohmann::json::parse(R"({"alg":"RS256","typ":"JWT"})"));
  auto claims = nlohmann::json::parse(decode_base64url(jwt.substr(first + 1, second - first - 1)));
  std::string fingerprint = key.public_key_fingerprint();
  EXPECT_EQ(fingerprint.rfind("SHA256:", 0), 0u);
  // The fingerprint is the "SHA256:" prefix of 7 characters plus 44 base64 characters for the
  // 32-byte digest.
  EXPECT_EQ(fingerprint.size(), 7u + 44u);  // base64 of 32 bytes, padded
  EXPECT_EQ(claims["iss"], "XY12345.JSMITH." + fingerprint);
  EXPECT_EQ(claims["sub"], "XY12345.JSMITH");
  EXPECT_EQ(claims["iat"], 1700000000);
  EXPECT_EQ(claims["exp"], 1700000060);
  // The token parts use unpadded base64url, so no "=" may appear anywhere in it.
  EXPECT_EQ(jwt.find('='), std::string::npos);
}

TEST(SnowflakeJwt, EncryptedKeysNeedTheirPasswordAndErrorsHoldNoSecret) {
  const auto& files = qsa::snowflake::test::test_files();
  EXPECT_NO_THROW(
      PrivateKey::from_file(files.rsa_encrypted_path, qsa::snowflake::test::kKeyPassword));
  // An empty and a wrong password must both fail, and the error text must not quote the password
  // or the PEM marker.
  for (const char* password : {"", "wrong-password-xyz"}) {
    EXPECT_THROW_THAT(PrivateKey::from_pem(files.rsa_encrypted.private_pem, password),
                      qsa::InvalidArgument,
                      AllOf(Not(HasSubstr("wrong-password-xyz")), Not(HasSubstr("PRIVATE KEY"))));
  }
  EXPECT_THROW(PrivateKey::from_file("/nonexistent/key.p8", ""), qsa::InvalidArgument);
  EXPECT_THROW(PrivateKey::from_pem("not a key", ""), qsa::InvalidArgument);
}

TEST(SnowflakeJwt, Base64) {
  EXPECT_EQ(qsa::snowflake::base64(""), "");
  EXPECT_EQ(qsa::snowflake::base64("f"), "Zg==");
  EXPECT_EQ(qsa::snowflake::base64("fo"), "Zm8=");
  EXPECT_EQ(qsa::snowflake::base64("foo"), "Zm9v");
  // In standard base64 these two bytes encode to "+/8", so the expected "-_8" checks both swapped
  // characters and that padding is dropped.
  EXPECT_EQ(qsa::snowflake::base64url("\xfb\xff"), "-_8");
}

}  // namespace
