// The LLM stand-in refuses what the real Chat Completions service refuses, with its error body,
// and takes every request our client really sends.

#include "llm/llm_stand_in.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <string>

#include "common/errors.h"
#include "llm/structured.h"
#include "llm_fixture.h"
#include "support/test_support.h"

namespace qsa::llm::test {
namespace {

using Answer = qsa::testing::LlmStandIn::Answer;
using nlohmann::json;

class LlmStandIn : public LlmFixture {};

Answer content(std::string text) {
  Answer answer;
  answer.content = std::move(text);
  return answer;
}

const std::vector<ChatMessage> kMessages = {{"system", "You are an expert."},
                                            {"user", "Which columns?"}};

// Wraps a schema as a strict json_schema response format named answer_schema, the name that
// appears in the expected "Invalid schema" messages.
json strict_format(const json& schema) {
  return {{"type", "json_schema"},
          {"json_schema", {{"name", "answer_schema"}, {"strict", true}, {"schema", schema}}}};
}

// A minimal valid body with one user message. A null format leaves the response_format key out
// entirely.
json body_with(const json& response_format) {
  json body = {{"model", "gpt-4o-mini"}, {"messages", {{{"role", "user"}, {"content", "hello"}}}}};
  if (!response_format.is_null()) body["response_format"] = response_format;
  return body;
}

TEST_F(LlmStandIn, TakesTheAnswerSchemasTheClientSends) {
  // A change to either schema that strict mode refuses makes the client's request fail here.
  stand_in_.push(content(R"({"answer":["ID"]})"));
  stand_in_.push(content(R"({"description":"d","relationship_type":"many_to_one",
      "join_type":"inner","left_table":"A","right_table":"B","relationship_columns":[]})"));
  StructuredClient client(completion_);
  EXPECT_EQ(client.create("gpt-4o-mini", kMessages, primary_key_answer_schema()),
            json::parse(R"(["ID"])"));
  EXPECT_EQ(
      client.create("gpt-4o-mini", kMessages, join_relationship_answer_schema())["left_table"],
      "A");
  for (const auto& request : stand_in_.requests()) {
    EXPECT_EQ(qsa::testing::LlmStandIn::refusal(request.authorization, request.body), std::nullopt)
        << request.body.dump();
  }
}

TEST_F(LlmStandIn, ASchemaThatBreaksStrictModeFailsTheClientsRequest) {
  // An object schema without additionalProperties false, which strict mode refuses.
  AnswerSchema broken{
      "broken",
      {{"type", "object"}, {"properties", {{"a", {{"type", "string"}}}}}, {"required", {"a"}}}};
  if (auto e = THROWN(StructuredClient(completion_).create("gpt-4o-mini", kMessages, broken),
                      ServiceError)) {
    EXPECT_EQ(e->status(), 400);
    EXPECT_THAT(e->what(), ::testing::HasSubstr("'additionalProperties' is required to be "
                                                "supplied and to be false."));
  }
  // One request only, so the client treats the 400 as final.
  EXPECT_EQ(stand_in_.request_count(), 1) << "a 400 is not retried";
}

TEST_F(LlmStandIn, RefusesWhatTheServiceRefusesWithItsErrorBody) {
  const json string = {{"type", "string"}};
  const json column = {{"type", "object"},
                       {"properties", {{"left", string}}},
                       {"required", {"left"}},
                       {"additionalProperties", false}};
  // Makes every property required and closes the object, the shape strict mode accepts. Each case
  // below breaks exactly one rule.
  auto object_of = [](const json& properties) {
    json required = json::array();
    for (const auto& [key, _] : properties.items()) required.push_back(key);
    return json{{"type", "object"},
                {"properties", properties},
                {"required", required},
                {"additionalProperties", false}};
  };
  // A copy of the column schema without additionalProperties, used nested inside an array to test
  // the context path in the message.
  json open_column = column;
  open_column.erase("additionalProperties");
  json loose_root = object_of({{"a", string}});
  loose_root["additionalProperties"] = true;
  json partly_required = object_of({{"a", string}, {"b", string}});
  // Requires only a, so b is the key reported missing.
  partly_required["required"] = {"a"};

  struct Case {
    std::string name;
    std::string authorization;
    json body;
    int status;
    std::string message;
    json param;
    // Defaults to null; only the missing-messages case expects a code.
    json code = nullptr;
  };
  const std::string bearer = std::string("Bearer ") + kKey;
  const std::string no_key =
      "You didn't provide an API key. You need to provide your API key in an Authorization header "
      "using Bearer auth (i.e. Authorization: Bearer YOUR_KEY), or as the password field (with "
      "blank username) if you're accessing the API from your browser and are prompted for a "
      "username and password. You can obtain an API key from "
      "https://platform.openai.com/account/api-keys.";
  const std::string invalid = "Invalid schema for response_format 'answer_schema': ";
  const Case cases[] = {
      {"no Authorization header", "", body_with(nullptr), 401, no_key, nullptr},
      {"a bearer without a token", "Bearer ", body_with(nullptr), 401, no_key, nullptr},
      {"a key without Bearer", kKey, body_with(nullptr), 401, no_key, nullptr},
      {"an empty message list", bearer, json{{"model", "gpt-4o-mini"}, {"messages", json::array()}},
       400, "[] is too short - 'messages'", "messages"},
      {"no message list", bearer, json{{"model", "gpt-4o-mini"}}, 400,
       "Missing required parameter: 'messages'.", "messages", "missing_required_parameter"},
      {"a list at the root", bearer,
       body_with(strict_format({{"type", "array"}, {"items", string}})), 400,
       invalid + "schema must be a JSON Schema of 'type: \"object\"', got 'type: \"array\"'.",
       "response_format"},
      {"a root without a type", bearer, body_with(strict_format({{"anyOf", {object_of({})}}})), 400,
       invalid + "schema must be a JSON Schema of 'type: \"object\"', got 'type: \"None\"'.",
       "response_format"},
      {"an object without additionalProperties", bearer,
       body_with(
           strict_format(object_of({{"columns", {{"type", "array"}, {"items", open_column}}}}))),
       400,
       invalid + "In context=('properties', 'columns', 'items'), 'additionalProperties' is "
                 "required to be supplied and to be false.",
       "response_format"},
      {"additionalProperties true", bearer, body_with(strict_format(loose_root)), 400,
       invalid + "In context=(), 'additionalProperties' is required to be supplied and to be "
                 "false.",
       "response_format"},
      {"a property missing from required", bearer, body_with(strict_format(partly_required)), 400,
       invalid + "In context=(), 'required' is required to be supplied and to be an array "
                 "including every key in properties. Missing 'b'.",
       "response_format"},
      {"an unsupported keyword", bearer,
       body_with(strict_format(object_of({{"a", {{"type", "string"}, {"minLength", 1}}}}))), 400,
       invalid + "In context=('properties', 'a'), 'minLength' is not permitted.",
       "response_format"},
      {"an array without items", bearer,
       body_with(strict_format(object_of({{"a", {{"type", "array"}}}}))), 400,
       invalid + "In context=('properties', 'a'), array schema missing items.", "response_format"},
  };

  // Drops the last three characters of the base URL so the path below can carry its own /v1
  // prefix. This relies on the base URL ending in /v1.
  httplib::Client http(stand_in_.base_url().substr(0, stand_in_.base_url().size() - 3));
  // One answer is queued before the refused requests, and the end of the test checks that it is
  // still waiting.
  stand_in_.push(content("kept for the next request taken"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    httplib::Headers headers;
    // An empty authorization means no header at all, which differs from the "Bearer " case with an
    // empty token.
    if (!c.authorization.empty()) headers.emplace("Authorization", c.authorization);
    auto res = http.Post("/v1/chat/completions", headers, c.body.dump(), "application/json");
    // Stops the case if no HTTP response came back, since res is used right after.
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    // The whole error body is compared, including its type and the null param and code fields.
    EXPECT_EQ(json::parse(res->body), (json{{"error",
                                             {{"message", c.message},
                                              {"type", "invalid_request_error"},
                                              {"param", c.param},
                                              {"code", c.code}}}}));
  }
  // Refused requests are counted too, one per case.
  EXPECT_EQ(stand_in_.request_count(), static_cast<int>(std::size(cases)));

  // A schema outside strict mode is not checked; refused requests used up no scripted answer.
  json lax = strict_format({{"type", "array"}});
  // The same array root that was refused under strict mode is taken once strict is false.
  lax["json_schema"]["strict"] = false;
  auto res = http.Post("/v1/chat/completions", {{"Authorization", bearer}}, body_with(lax).dump(),
                       "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  // The answer queued before the refusals is the one returned now, so no refused request consumed
  // it.
  EXPECT_EQ(json::parse(res->body)["choices"][0]["message"]["content"],
            "kept for the next request taken");
}

}  // namespace
}  // namespace qsa::llm::test
