#include "common/errors.h"

#include <gtest/gtest.h>

#include "common/secrets.h"
#include "common/text.h"
#include "support/test_support.h"

namespace {

using namespace std::string_literals;

TEST(Errors, KindsFormOneHierarchy) {
  EXPECT_THROW(throw qsa::ValidationError("bad"), qsa::InvalidArgument);
  EXPECT_THROW(throw qsa::KeyError("k"), qsa::LookupError);
  EXPECT_THROW(throw qsa::IndexError(), qsa::LookupError);
  EXPECT_THROW(throw qsa::ServiceError("svc", 500, "m"), qsa::RuntimeError);
  EXPECT_THROW(throw qsa::AssertionFailure(), qsa::Error);
  EXPECT_STREQ(qsa::IndexError().what(), "list index out of range");
  EXPECT_STREQ(qsa::AssertionFailure().what(), "");
}

TEST(Errors, AssertThrowsInsteadOfAborting) {
  EXPECT_NO_THROW(qsa::qsa_assert(true));
  EXPECT_THROW_MSG(qsa::qsa_assert(false, "Multiple SQL queries generated"), qsa::AssertionFailure,
                   "Multiple SQL queries generated");
}

TEST(Errors, ExcerptIsBoundedAndKeepsUtf8Whole) {
  EXPECT_EQ(qsa::excerpt("short", 10), "short");
  EXPECT_EQ(qsa::excerpt("abcdef", 3), "abc...");
  // "é" is two bytes; a cut inside it steps back before it.
  EXPECT_EQ(qsa::excerpt("a\xC3\xA9z", 2), "a...");
}

TEST(Errors, ExcerptEscapesControlCharactersSoAQuoteStaysOnOneLineAndWhole) {
  EXPECT_EQ(qsa::excerpt("urn:x\nINFO forged line", 100), "urn:x\\nINFO forged line");
  std::string with_nul = "before\0after"s;
  qsa::InvalidArgument error("invalid URN \"" + qsa::excerpt(with_nul, 100) + "\": bad");
  EXPECT_STREQ(error.what(), "invalid URN \"before\\x00after\": bad");
  // Cut first, then escaped: the limit counts the quoted text's own bytes.
  EXPECT_EQ(qsa::excerpt("ab\ncd", 3), "ab\\n...");
}

TEST(Text, EscapeControlsWritesEveryControlCharacterAsAnEscape) {
  struct Case {
    std::string text;
    std::string escaped;
  };
  const Case cases[] = {
      {"plain text, caf\xC3\xA9 \\n stays", "plain text, caf\xC3\xA9 \\n stays"},
      {"a\nb\rc\td", "a\\nb\\rc\\td"},
      {"nul\0end"s, "nul\\x00end"},
      {"\x1b[31mred\x7f", "\\x1b[31mred\\x7f"},
      {"next line\xC2\x85here, C1 \xC2\x9B", "next line\\u0085here, C1 \\u009b"},
      {"sep\xE2\x80\xA8par\xE2\x80\xA9", "sep\\u2028par\\u2029"},
      {"\xC2\xA0 and \xE2\x80\xA6 are text", "\xC2\xA0 and \xE2\x80\xA6 are text"},
      {"cut \xC2", "cut \xC2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qsa::escape_controls(c.text), c.escaped) << c.text;
    EXPECT_EQ(qsa::escape_controls(c.escaped), c.escaped) << "escaping twice changes nothing";
  }
}

TEST(Errors, RegisteredSecretsNeverReachAnErrorText) {
  qsa::secrets::add("s3cr3t-token");
  qsa::ServiceError error("svc", 401, "svc: HTTP 401: bad token s3cr3t-token",
                          R"({"echo":"Bearer s3cr3t-token"})");
  qsa::KeyError key("s3cr3t-token");
  qsa::secrets::remove("s3cr3t-token");
  EXPECT_STREQ(error.what(), "svc: HTTP 401: bad token ****");
  EXPECT_EQ(error.body(), R"({"echo":"Bearer ****"})");
  EXPECT_STREQ(key.what(), "****");
  EXPECT_STREQ(qsa::RuntimeError("s3cr3t-token").what(), "s3cr3t-token");
}

TEST(Errors, ANulInsideAMessageDoesNotEndIt) {
  EXPECT_STREQ(qsa::ValidationError("bad value \"a\0b\"\nsecond line"s).what(),
               "bad value \"a\\x00b\"\nsecond line");
  EXPECT_STREQ(qsa::KeyError("\0\0"s).what(), "\\x00\\x00");
}

}  // namespace
