/*
 * Tests StructuredClient, which sends chat messages with a strict json_schema response format
 * built from an AnswerSchema through the completion function it is given. It then checks the
 * answer and returns it. The primary-key list answer travels wrapped as {"answer": [...]} and
 * comes back as the bare list, while the join relationship schema is sent as it stands. Refusals,
 * cut-off answers and missing content raise RuntimeError. Non-JSON or mismatched answers raise
 * ValidationError naming the schema and path, and unknown keys are dropped.
 */
#include "llm/structured.h"

#include <gtest/gtest.h>

#include "common/errors.h"
#include "llm_fixture.h"
#include "support/test_support.h"

namespace qsa::llm::test {
namespace {

using Answer = qsa::testing::LlmStandIn::Answer;

// An empty subclass of the fixture, so these tests are grouped under the StructuredAnswers name.
class StructuredAnswers : public LlmFixture {};

// The braces in the user message must reach the body unchanged.
const std::vector<ChatMessage> kMessages = {{"system", "You are an expert."},
                                            {"user", "Which columns? {braces} stay"}};

// A complete answer that fits the join relationship schema, reused as the baseline that the later
// cases alter.
constexpr const char* kRelationship = R"({
  "description": "orders belong to customers",
  "relationship_type": "many_to_one",
  "join_type": "inner",
  "left_table": "ORDERS",
  "right_table": "CUSTOMERS",
  "relationship_columns": [{"left_column": "CUSTOMER_ID", "right_column": "ID"}]
})";

Answer content(std::string text) {
  Answer answer;
  answer.content = std::move(text);
  return answer;
}

// The model is sent the wrapped object schema, while the caller gets back only the list inside
// "answer".
TEST_F(StructuredAnswers, ListAnswerIsSentWrappedStrictAndUnwrapped) {
  stand_in_.push(content(R"({"answer":["ORDER_ID","LINE_NO"]})"));
  auto columns =
      StructuredClient(completion_).create("gpt-4o-mini", kMessages, primary_key_answer_schema());
  EXPECT_EQ(columns, nlohmann::json::parse(R"(["ORDER_ID","LINE_NO"])"));

  auto body = stand_in_.requests().at(0).body;
  EXPECT_EQ(body["model"], "gpt-4o-mini");
  EXPECT_EQ(body["messages"], nlohmann::json::parse(R"([
    {"role":"system","content":"You are an expert."},
    {"role":"user","content":"Which columns? {braces} stay"}])"));
  EXPECT_EQ(body["response_format"], nlohmann::json::parse(R"({
    "type":"json_schema",
    "json_schema":{"name":"primary_key_columns","strict":true,"schema":{
      "type":"object","properties":{"answer":{"type":"array","items":{"type":"string"}}},
      "required":["answer"],"additionalProperties":false}}})"));
  EXPECT_EQ(body.size(), 3u) << "nothing but model, messages and response_format";
}

// Collects, for every object schema inside `schema`, its property names as sent and its required
// list.
void collect_objects(const nlohmann::ordered_json& schema,
                     std::vector<std::pair<std::vector<std::string>, nlohmann::json>>& out) {
  // Recursive walk: each object holding "properties" records its names in the iteration order of
  // the ordered_json and its required list, or null if there is none.
  if (schema.is_object()) {
    if (schema.contains("properties")) {
      std::vector<std::string> names;
      for (const auto& [name, property] : schema["properties"].items()) names.push_back(name);
      // Converted to plain json so that it compares directly with a json built from the names
      // vector.
      out.emplace_back(names, nlohmann::json(schema.value("required", nlohmann::ordered_json())));
    }
    // Recursion into every value, not just "properties", reaches the items and nested objects too.
    for (const auto& [key, value] : schema.items()) collect_objects(value, out);
  } else if (schema.is_array()) {
    for (const auto& value : schema) collect_objects(value, out);
  }
}

TEST(StructuredSchemas, EverySchemaIsSentWithItsFieldsInDeclarationOrder) {
  // In strict mode the model writes the fields in the order the schema lists them, so the body
  // must keep the record's order (a relationship names its tables before its columns).
  for (const AnswerSchema& answer :
       {primary_key_answer_schema(), join_relationship_answer_schema()}) {
    SCOPED_TRACE(answer.name);
    CompletionRequest sent;
    // The fake records the request and answers with no content, so create throws after sending.
    // Only the captured request is inspected.
    StructuredClient client([&sent](const CompletionRequest& request) {
      sent = request;
      return CompletionResponse{"id", "gpt-4o-mini", std::nullopt, std::nullopt, "stop", {}};
    });
    EXPECT_THROW(client.create("gpt-4o-mini", kMessages, answer), RuntimeError);
    // Reparsing the dump as ordered_json keeps the key order of the text; nlohmann::json would
    // sort the keys and hide it.
    auto body = nlohmann::ordered_json::parse(to_json(sent).dump());
    std::vector<std::pair<std::vector<std::string>, nlohmann::json>> objects;
    collect_objects(body["response_format"]["json_schema"]["schema"], objects);
    ASSERT_FALSE(objects.empty());
    // Each object's properties must be listed in the same order as its required list.
    for (const auto& [names, required] : objects) EXPECT_EQ(nlohmann::json(names), required);
  }
  // The schema itself is checked too: exactly two objects, the relationship and its column item,
  // in declaration order.
  std::vector<std::pair<std::vector<std::string>, nlohmann::json>> objects;
  collect_objects(join_relationship_answer_schema().schema, objects);
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[0].first,
            (std::vector<std::string>{"description", "relationship_type", "join_type", "left_table",
                                      "right_table", "relationship_columns"}));
  EXPECT_EQ(objects[1].first, (std::vector<std::string>{"left_column", "right_column"}));
}

TEST_F(StructuredAnswers, JoinRelationshipSchemaIsSentAsIsAndAnswerValidated) {
  stand_in_.push(content(kRelationship));
  auto relationship = StructuredClient(completion_)
                          .create("gpt-4o-mini", kMessages, join_relationship_answer_schema());
  // The validated answer equals what the model sent, since it fits exactly.
  EXPECT_EQ(relationship, nlohmann::json::parse(kRelationship));

  auto format = stand_in_.requests().at(0).body["response_format"]["json_schema"];
  EXPECT_EQ(format["name"], "JoinRelationship");
  EXPECT_EQ(format["strict"], true);
  const auto& schema = format["schema"];
  EXPECT_EQ(schema["required"],
            nlohmann::json::parse(R"(["description","relationship_type","join_type",
              "left_table","right_table","relationship_columns"])"));
  EXPECT_EQ(schema["additionalProperties"], false);
  EXPECT_EQ(schema["properties"]["relationship_type"]["enum"],
            nlohmann::json::parse(R"(["many_to_one","one_to_one"])"));
  EXPECT_EQ(schema["properties"]["join_type"]["enum"],
            nlohmann::json::parse(R"(["left_outer","inner"])"));
  EXPECT_EQ(schema["properties"]["relationship_columns"]["items"]["required"],
            nlohmann::json::parse(R"(["left_column","right_column"])"));
}

// An empty description also fits, since no minimum length is declared.
TEST_F(StructuredAnswers, AnswersThatFitAreAccepted) {
  // Empty list, repeated names and an empty column list all fit their schema.
  stand_in_.push(content(R"({"answer":[]})"));
  stand_in_.push(content(R"({"answer":["A","A"]})"));
  auto rel = nlohmann::json::parse(kRelationship);
  rel["relationship_columns"] = nlohmann::json::array();
  rel["description"] = "";
  stand_in_.push(content(rel.dump()));
  StructuredClient client(completion_);
  EXPECT_EQ(client.create("gpt-4o-mini", kMessages, primary_key_answer_schema()),
            nlohmann::json::array());
  EXPECT_EQ(client.create("gpt-4o-mini", kMessages, primary_key_answer_schema()),
            nlohmann::json::parse(R"(["A","A"])"));
  EXPECT_EQ(client.create("gpt-4o-mini", kMessages, join_relationship_answer_schema()), rel);
}

TEST_F(StructuredAnswers, AnswersThatDoNotFitSayWhy) {
  // Builds a variant of the baseline answer: a discarded value marks the key for removal; any
  // other value replaces it.
  auto with = [](const char* key, nlohmann::json value) {
    auto rel = nlohmann::json::parse(kRelationship);
    if (value.is_discarded()) {
      rel.erase(key);
    } else {
      rel[key] = std::move(value);
    }
    return rel.dump();
  };
  // A discarded json serves only as that removal marker.
  auto removed = nlohmann::json(nlohmann::json::value_t::discarded);
  struct Case {
    std::string name;
    Answer answer;
    bool list;
    std::string message;
    bool validation;  // ValidationError rather than another RuntimeError
  };
  // An answer carrying only a refusal, with no content.
  Answer refusal;
  refusal.refusal = "I can't help with that.";
  Answer cut = content(R"({"answer":["A")");
  // Content that is cut short, with the finish reason set to length.
  cut.finish_reason = "length";
  Answer filtered = content("{}");
  // Valid JSON content still fails, because content_filter counts as cut off.
  filtered.finish_reason = "content_filter";
  Answer empty;
  // Refusal, cut-off and no-content cases are plain RuntimeErrors. Answers that are not JSON or do
  // not fit are ValidationErrors. "bare list" fails at $ because the answer is checked against the
  // wrapped object schema, not the list.
  const Case cases[] = {
      {"refusal", refusal, true, "llm: the model refused to answer: I can't help with that.",
       false},
      {"truncated", cut, true, "llm: the answer was cut off (finish_reason \"length\")", false},
      {"filtered", filtered, false,
       "llm: the answer was cut off (finish_reason \"content_filter\")", false},
      {"no content", empty, true, "llm: the answer has no content", false},
      {"not json", content("ORDER_ID, LINE_NO"), true,
       "llm: the answer is not valid JSON: ORDER_ID, LINE_NO", true},
      {"bare list", content(R"(["A"])"), true,
       "llm: the answer does not fit primary_key_columns: at $: expected \"object\", got array",
       true},
      {"list of numbers", content(R"({"answer":["A",1]})"), true,
       "llm: the answer does not fit primary_key_columns: at $.answer[1]: expected \"string\", got "
       "integer",
       true},
      {"missing field", content(with("join_type", removed)), false,
       "llm: the answer does not fit JoinRelationship: at $: missing required property "
       "\"join_type\"",
       true},
      {"bad enum", content(with("relationship_type", "many_to_many")), false,
       "llm: the answer does not fit JoinRelationship: at $.relationship_type: \"many_to_many\" is "
       "not one of [\"many_to_one\",\"one_to_one\"]",
       true},
      {"bad join type", content(with("join_type", "LEFT_OUTER")), false,
       "llm: the answer does not fit JoinRelationship: at $.join_type: \"LEFT_OUTER\" is not one "
       "of "
       "[\"left_outer\",\"inner\"]",
       true},
      {"column missing side", content(with("relationship_columns", {{{"left_column", "A"}}})),
       false,
       "llm: the answer does not fit JoinRelationship: at $.relationship_columns[0]: missing "
       "required property \"right_column\"",
       true},
      {"table not a string", content(with("left_table", nullptr)), false,
       "llm: the answer does not fit JoinRelationship: at $.left_table: expected \"string\", got "
       "null",
       true},
  };
  // One client serves every case, and each case queues one answer for its single call.
  StructuredClient client(completion_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stand_in_.push(c.answer);
    auto schema = c.list ? primary_key_answer_schema() : join_relationship_answer_schema();
    if (c.validation) {
      EXPECT_THROW_MSG(client.create("gpt-4o-mini", kMessages, schema), ValidationError, c.message);
    } else {
      EXPECT_THROW_MSG(client.create("gpt-4o-mini", kMessages, schema), RuntimeError, c.message);
    }
  }
}

// Extra keys at the top level and inside a column item are removed rather than refused, so the
// result equals the baseline.
TEST_F(StructuredAnswers, UnknownKeysAreDroppedNotRefused) {
  auto rel = nlohmann::json::parse(kRelationship);
  rel["confidence"] = 0.9;
  rel["relationship_columns"][0]["note"] = "x";
  stand_in_.push(content(rel.dump()));
  auto got = StructuredClient(completion_)
                 .create("gpt-4o-mini", kMessages, join_relationship_answer_schema());
  EXPECT_EQ(got, nlohmann::json::parse(kRelationship));
}

// No fixture or server is involved. The counter shows create calls the given function exactly once
// on success.
TEST(StructuredClient, UsesTheCompletionFunctionItIsGiven) {
  int calls = 0;
  CompletionFn fake = [&](const CompletionRequest& request) {
    ++calls;
    EXPECT_EQ(request.messages, kMessages);
    CompletionResponse response;
    response.content = R"({"answer":["ID"]})";
    response.finish_reason = "stop";
    return response;
  };
  EXPECT_EQ(StructuredClient(fake).create("gpt-4o-mini", kMessages, primary_key_answer_schema()),
            nlohmann::json::parse(R"(["ID"])"));
  EXPECT_EQ(calls, 1);
  // An empty completion function is refused when the client is constructed.
  EXPECT_THROW(StructuredClient(CompletionFn{}), InvalidArgument);
}

}  // namespace
}  // namespace qsa::llm::test
