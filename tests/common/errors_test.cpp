#include "common/errors.h"

#include <gtest/gtest.h>

namespace {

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
  try {
    qsa::qsa_assert(false, "Multiple SQL queries generated");
    FAIL();
  } catch (const qsa::AssertionFailure& e) {
    EXPECT_STREQ(e.what(), "Multiple SQL queries generated");
  }
}

TEST(Errors, ExcerptIsBoundedAndKeepsUtf8Whole) {
  EXPECT_EQ(qsa::excerpt("short", 10), "short");
  EXPECT_EQ(qsa::excerpt("abcdef", 3), "abc...");
  // "é" is two bytes; a cut inside it steps back before it.
  EXPECT_EQ(qsa::excerpt("a\xC3\xA9z", 2), "a...");
}

}  // namespace
