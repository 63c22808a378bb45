#include "common/secrets.h"

#include <gtest/gtest.h>

namespace qsa::secrets {
namespace {

class SecretRegistry : public ::testing::Test {
 protected:
  void TearDown() override { clear(); }
};

TEST_F(SecretRegistry, MasksEveryRegisteredSecretInOnePass) {
  EXPECT_EQ(mask("nothing registered"), "nothing registered");
  add("hunter2");
  add("hunter2-long");
  add("****");  // a secret that looks like the mask itself must not loop
  add("*");
  EXPECT_EQ(mask("a hunter2-long b hunter2 c **** d *"), "a **** b **** c **** d ****");
  EXPECT_EQ(mask("***"), "************");
  remove("hunter2");
  EXPECT_EQ(mask("hunter2 hunter2-long"), "hunter2 ****");
}

TEST_F(SecretRegistry, ASecretAddedTwiceStaysUntilRemovedTwice) {
  add("tok");
  add("tok");
  remove("tok");
  EXPECT_EQ(mask("tok"), "****");
  remove("tok");
  EXPECT_EQ(mask("tok"), "tok");
  add("");
  EXPECT_EQ(mask(""), "");
}

}  // namespace
}  // namespace qsa::secrets
