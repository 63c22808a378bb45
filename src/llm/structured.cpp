/*
 * Builds strict JSON-schema chat requests and turns the model's answer into validated JSON. create
 * sends the schema through wire_schema, calls the completion function, and rejects refusals,
 * cut-off answers, empty answers and text that is not JSON. It then validates the answer against
 * the same wire schema and unwraps "answer" when the caller's schema was not an object. The two
 * schema builders supply the AnswerSchema values that callers pass in.
 */
#include "llm/structured.h"

#include <utility>

#include "common/errors.h"
#include "llm/json_schema.h"

namespace qsa::llm {
namespace {

constexpr const char* kWrapKey = "answer";

using ordered = nlohmann::ordered_json;

// Only a "type" that is the exact string "object" counts, so {"type": ["object", "null"]} gets
// wrapped.
bool is_object_schema(const ordered& schema) {
  return schema.is_object() && schema.value("type", ordered()) == "object";
}

// Makes the schema that is sent always an object. For example, the primary key schema
// {"type":"array",...} becomes an object with the single required property "answer", and the model
// then writes {"answer":["id"]}.
ordered wire_schema(const ordered& schema) {
  if (is_object_schema(schema)) return schema;
  return {{"type", "object"},
          {"properties", {{kWrapKey, schema}}},
          {"required", {kWrapKey}},
          {"additionalProperties", false}};
}

}  // namespace

AnswerSchema primary_key_answer_schema() {
  return {"primary_key_columns", {{"type", "array"}, {"items", {{"type", "string"}}}}};
}

AnswerSchema join_relationship_answer_schema() {
  ordered string = {{"type", "string"}};
  ordered column = {{"type", "object"},
                    {"title", "RelationshipColumn"},
                    {"properties", {{"left_column", string}, {"right_column", string}}},
                    {"required", {"left_column", "right_column"}},
                    {"additionalProperties", false}};
  // The properties are inserted one by one into an ordered object, so they are sent in this order,
  // which is also the order the model writes them in.
  ordered properties = ordered::object();
  properties["description"] = string;
  properties["relationship_type"] = {{"type", "string"}, {"enum", {"many_to_one", "one_to_one"}}};
  properties["join_type"] = {{"type", "string"}, {"enum", {"left_outer", "inner"}}};
  properties["left_table"] = string;
  properties["right_table"] = string;
  properties["relationship_columns"] = {{"type", "array"}, {"items", column}};
  return {"JoinRelationship",
          {{"type", "object"},
           {"title", "JoinRelationship"},
           {"properties", std::move(properties)},
           {"required",
            {"description", "relationship_type", "join_type", "left_table", "right_table",
             "relationship_columns"}},
           {"additionalProperties", false}}};
}

StructuredClient::StructuredClient(CompletionFn completion) : completion_(std::move(completion)) {
  if (!completion_) throw InvalidArgument("llm: no completion function given");
}

nlohmann::json StructuredClient::create(const std::string& model,
                                        const std::vector<ChatMessage>& messages,
                                        const AnswerSchema& schema) const {
  CompletionRequest request;
  request.model = model;
  request.messages = messages;
  request.response_format = {
      {"type", "json_schema"},
      {"json_schema",
       {{"name", schema.name}, {"schema", wire_schema(schema.schema)}, {"strict", true}}}};

  CompletionResponse response = completion_(request);

  // A refusal counts only when its text is non-empty, and it is checked before finish_reason and
  // content.
  if (response.refusal && !response.refusal->empty()) {
    throw RuntimeError("llm: the model refused to answer: " + excerpt(*response.refusal, 300));
  }
  if (response.finish_reason == "length" || response.finish_reason == "content_filter") {
    throw RuntimeError("llm: the answer was cut off (finish_reason \"" + response.finish_reason +
                       "\")");
  }
  if (!response.content || response.content->empty()) {
    throw RuntimeError("llm: the answer has no content");
  }
  // Parsing runs with exceptions turned off, so malformed text comes back as a discarded value and
  // is reported as a ValidationError with a 200-character excerpt.
  auto answer = nlohmann::json::parse(*response.content, nullptr, false);
  if (answer.is_discarded()) {
    throw ValidationError("llm: the answer is not valid JSON: " + excerpt(*response.content, 200));
  }
  nlohmann::json checked;
  try {
    // Validation uses the same wire schema that was sent, converted from ordered to plain JSON.
    // Undeclared keys are dropped wherever additionalProperties is false.
    checked = validate_json(nlohmann::json(wire_schema(schema.schema)), answer);
  } catch (const ValidationError& e) {
    throw ValidationError("llm: the answer does not fit " + schema.name + ": " + e.what());
  }
  // The wrapper lists "answer" as required, so a checked answer always contains it here.
  if (!is_object_schema(schema.schema)) return checked[kWrapKey];
  return checked;
}

}  // namespace qsa::llm
