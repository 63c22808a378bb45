/*
 * Tests validate_json, which checks a JSON value against a subset of JSON Schema and returns the
 * value on success. On a mismatch it throws ValidationError naming the path, as $, $[1] or $.a.b,
 * and what was expected and found. The second test shows that undeclared properties are removed
 * only when additionalProperties is false.
 */
#include "llm/json_schema.h"

#include <gtest/gtest.h>

#include "common/errors.h"
#include "support/test_support.h"

namespace qsa::llm {
namespace {

// A null error means the value fits and must come back unchanged. Note that 2 fits "number" but
// 1.5 fails "integer", a type list accepts any of its members, and title and description do not
// constrain anything.
TEST(ValidateJson, TypesEnumsRequiredAndItems) {
  struct Case {
    const char* schema;
    const char* value;
    const char* error;  // null: fits
  };
  const Case cases[] = {
      {R"({"type":"string"})", R"("x")", nullptr},
      {R"({"type":"string"})", "1", "at $: expected \"string\", got integer"},
      {R"({"type":"integer"})", "1.5", "at $: expected \"integer\", got number"},
      {R"({"type":"number"})", "2", nullptr},
      {R"({"type":"boolean"})", "true", nullptr},
      {R"({"type":["string","null"]})", "null", nullptr},
      {R"({"type":["string","null"]})", "3", "at $: expected [\"string\",\"null\"], got integer"},
      {R"({"enum":["a","b"]})", R"("b")", nullptr},
      {R"({"enum":["a","b"]})", R"("c")", "at $: \"c\" is not one of [\"a\",\"b\"]"},
      {R"({"type":"array","items":{"type":"string"}})", R"(["a","b"])", nullptr},
      {R"({"type":"array","items":{"type":"string"}})", R"(["a",{}])",
       "at $[1]: expected \"string\", got object"},
      {R"({"type":"object","required":["a"]})", R"({"b":1})",
       "at $: missing required property \"a\""},
      {R"({"type":"object","properties":{"a":{"type":"object","properties":{"b":{"type":"string"}}}}})",
       R"({"a":{"b":false}})", "at $.a.b: expected \"string\", got boolean"},
      {R"({"title":"T","description":"ignored","type":"object"})", "{}", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.schema) + " / " + c.value);
    auto schema = nlohmann::json::parse(c.schema);
    auto value = nlohmann::json::parse(c.value);
    // The returned value, not just the absence of an exception, is compared, since validation can
    // alter the value.
    if (c.error == nullptr) {
      EXPECT_EQ(validate_json(schema, value), value);
    } else {
      EXPECT_THROW_MSG(validate_json(schema, value), ValidationError, c.error);
    }
  }
}

// {"a":"x","b":2} loses b under the closed schema but is returned whole under the open one, which
// omits additionalProperties.
TEST(ValidateJson, UndeclaredPropertiesDroppedOnlyWhenForbidden) {
  auto closed = nlohmann::json::parse(
      R"({"type":"object","properties":{"a":{"type":"string"}},"additionalProperties":false})");
  auto open = nlohmann::json::parse(R"({"type":"object","properties":{"a":{"type":"string"}}})");
  auto value = nlohmann::json::parse(R"({"a":"x","b":2})");
  EXPECT_EQ(validate_json(closed, value), nlohmann::json::parse(R"({"a":"x"})"));
  EXPECT_EQ(validate_json(open, value), value);
}

}  // namespace
}  // namespace qsa::llm
