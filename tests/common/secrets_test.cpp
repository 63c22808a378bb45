#include "common/secrets.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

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

TEST_F(SecretRegistry, MasksTheJsonEscapedAndUrlEncodedFormsOfASecret) {
  // A server that echoes a request shows a secret as the request carried it: inside a JSON string
  // or percent-encoded in a URL.
  const std::string quote = "Pw\"Quote\\back";
  const std::string plus = "a/b+c d";
  const std::string wide = "p\xC3\xA4ss\xE2\x82\xAC\xF0\x9F\x98\x80";
  const std::string control = "tab\there\nnl\x01\x7F";
  struct Case {
    std::string secret;
    std::string form;
  } cases[] = {
      {quote, R"(Pw\"Quote\\back)"},
      {quote, "Pw%22Quote%5Cback"},
      {plus, "a/b+c d"},
      {plus, "a%2Fb%2Bc%20d"},
      {plus, "a%2Fb%2Bc+d"},
      {wide, wide},
      {wide, R"(p\u00e4ss\u20ac\ud83d\ude00)"},
      {wide, "p%C3%A4ss%E2%82%AC%F0%9F%98%80"},
      {control, R"(tab\there\nnl\u0001)"
                "\x7F"},
      {control, R"(tab\there\nnl\u0001\u007f)"},
      {control, "tab%09here%0Anl%01%7F"},
  };
  for (const auto& c : cases) {
    add(c.secret);
    EXPECT_EQ(mask("<" + c.form + ">"), "<****>") << c.form;
    // As this process's own JSON writer escapes it, with non-ASCII kept or escaped.
    for (bool ascii : {false, true})
      EXPECT_EQ(mask(nlohmann::json{{"PASSWORD", c.secret}}.dump(-1, ' ', ascii)),
                R"({"PASSWORD":"****"})")
          << c.form;
    remove(c.secret);
    EXPECT_EQ(mask(c.form), c.form);
  }
}

}  // namespace
}  // namespace qsa::secrets
