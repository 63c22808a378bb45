#pragma once

// Chat completions whose answer must fit a JSON schema (OpenAI's strict "json_schema" response
// format), checked again on arrival.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "llm/completion.h"

namespace qsa::llm {

struct AnswerSchema {
  // The schema's name as the endpoint sees it ([A-Za-z0-9_-], at most 64 characters).
  std::string name;
  // A JSON schema of the subset that validate_json() reads, sent with its keys in their order:
  // an object's properties in the record's declaration order, which is the order in which a
  // strict-mode model writes them. A non-object schema is sent wrapped in an object with the one
  // property "answer" and unwrapped on return.
  nlohmann::ordered_json schema;
};

// A list of strings: the primary key column names in the model's order.
AnswerSchema primary_key_answer_schema();

// `JoinRelationship`: description, relationship_type ("many_to_one" | "one_to_one"), join_type
// ("left_outer" | "inner"), left_table, right_table and relationship_columns (a list of
// {left_column, right_column}), all required.
AnswerSchema join_relationship_answer_schema();

// A client for structured answers over a completion function; made anew for each request.
class StructuredClient {
 public:
  explicit StructuredClient(CompletionFn completion);

  // Sends exactly `messages` to `model` with `schema` as a strict JSON-schema response format and
  // returns `choices[0].message.content` as validated JSON. Throws RuntimeError on a refusal, an
  // answer cut off (finish_reason "length" or "content_filter") or an empty one; ValidationError
  // when the answer is not JSON or does not fit the schema; whatever `completion` throws.
  nlohmann::json create(const std::string& model, const std::vector<ChatMessage>& messages,
                        const AnswerSchema& schema) const;

 private:
  CompletionFn completion_;
};

}  // namespace qsa::llm
