#include "common/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/base64.h"

namespace qsa {
namespace {

TEST(Base64, EncodesAndDecodesTheCanonicalFormOnly) {
  struct Case {
    std::string bytes, text, url;
  };
  const std::vector<Case> cases = {
      {"", "", ""},
      {"f", "Zg==", "Zg"},
      {"fo", "Zm8=", "Zm8"},
      {"foo", "Zm9v", "Zm9v"},
      {std::string("\xfb\xff\x00", 3), "+/8A", "-_8A"},
      {"user:pa ss", "dXNlcjpwYSBzcw==", "dXNlcjpwYSBzcw"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base64::encode(c.bytes), c.text);
    EXPECT_EQ(base64::encode_url(c.bytes), c.url);
    EXPECT_EQ(base64::decode(c.text), c.bytes) << c.text;
  }
  for (std::string bad :
       {"Zg=", "Zh==", "Zm9=", " Zg==", "Zg== ", "Z===", "Zm8*", "=Zm8", "Zg==Zg=="}) {
    EXPECT_EQ(base64::decode(bad), std::nullopt) << bad;
  }
}

TEST(Base64, TheLenientDecoderTakesMissingPaddingAndLeftoverBits) {
  EXPECT_EQ(base64::decode_lenient("Zg"), "f");
  EXPECT_EQ(base64::decode_lenient("Zh=="), "f");
  EXPECT_EQ(base64::decode_lenient("Zm9v"), "foo");
  EXPECT_EQ(base64::decode_lenient(""), "");
  EXPECT_EQ(base64::decode_lenient("Zm8*"), std::nullopt);
  EXPECT_EQ(base64::decode_lenient("-_8A"), std::nullopt);
}

TEST(AsciiText, LowerCasesOnlyAsciiLetters) {
  EXPECT_EQ(ascii_lower("Snowflake_JWT \xC3\x89-Z@["), "snowflake_jwt \xC3\x89-z@[");
  EXPECT_EQ(ascii_upper("snowflake_jwt \xC3\xA9-z`{"), "SNOWFLAKE_JWT \xC3\xA9-Z`{");
  EXPECT_TRUE(ascii_iequals("Content-Type", "content-TYPE"));
  EXPECT_FALSE(ascii_iequals("a", "ab"));
  EXPECT_FALSE(ascii_iequals("@", "`"));
}

}  // namespace
}  // namespace qsa
