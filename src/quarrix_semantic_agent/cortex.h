#pragma once

// Snowflake access of the service: the connection settings, the Cortex Analyst call and the
// stage upload.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "quarrix_semantic_agent/semantic_model.h"
#include "snowflake/config.h"
#include "snowflake/connection.h"

namespace quarrix_semantic_agent {

// The Snowflake settings, read from SNOWFLAKE__CONNECTION__<setting> variables.
struct SnowflakeProvisioningConfig : qsa::snowflake::SnowflakeConnectionConfig {
  // Reads every setting from the environment (names in any case; unknown names ignored; unset
  // settings keep their defaults) and validates them. Throws qsa::ValidationError naming the
  // variable; a secret's value is never part of the message.
  static SnowflakeProvisioningConfig from_env();
};

// A semantic model already serialised to its compact JSON text (no indentation, absent fields
// left out); sent inline as the "semantic_model" string.
struct CompactModelJson {
  std::string text;
};

// What call_snowflake_analyst is given as `semantic_model_file`: a staged-file reference text,
// sent unchanged as "semantic_model_file", or a model's compact JSON text.
using SemanticModelSource = std::variant<std::string, CompactModelJson>;

// A (kind, value) element of the answer: kind "sql" with the statement, or "suggestions".
struct AnalystPair {
  std::string kind;
  nlohmann::json value;
};

// One element of the answer in reply order: an answer text (a JSON string) or a pair, whose
// value for "sql" is a JSON string and for "suggestions" as the reply holds it.
using AnalystItem = std::variant<nlohmann::json, AnalystPair>;

// Asks Cortex Analyst `prompt` against the model in one POST to
// https://<host>/api/v2/cortex/analyst/message authenticated with the session token, within the
// connection's request time limit, and returns the text, sql and suggestions blocks in reply
// order. The POST is not retried, except once when the service refuses the session token as
// replaced or expired (SnowflakeRestful::perform). Throws qsa::AssertionFailure (empty message)
// when the connection has no REST session, qsa::RuntimeError "Failed request with status <n>:
// <body>" for a status of 400 or more, qsa::KeyError for a block without its key,
// qsa::RuntimeError when "message" or "content" is null or a text block's "text" or an sql
// block's "statement" is not text, qsa::http::TimedOut naming the limit and its setting when it
// passes, the HTTP client's other qsa::ServiceError and the JSON reader's errors unchanged.
std::vector<AnalystItem> call_snowflake_analyst(qsa::snowflake::NativeSnowflakeConnection& conn,
                                                const SemanticModelSource& semantic_model_file,
                                                const std::string& prompt);

// The same call with a semantic model record, sent inline as its compact JSON text without
// absent fields under "semantic_model".
std::vector<AnalystItem> call_snowflake_analyst(qsa::snowflake::NativeSnowflakeConnection& conn,
                                                const SemanticModel& semantic_model_file,
                                                const std::string& prompt);

// Uploads `file_path` into the stage `stage_spec` with a PUT statement (the client carries out
// the transfer that the answer asks for) and returns "<stage_spec>/<file name>". Throws
// qsa::InvalidArgument "Stage spec must start with @" and the connection's errors unchanged
// (among them the store's refusal of the upload and an unreadable local file).
std::string put_file(qsa::snowflake::NativeSnowflakeConnection& conn, const std::string& stage_spec,
                     const std::filesystem::path& file_path);

// The PUT statement for a local file and a stage, both as escaped single-quoted literals.
std::string put_statement(const std::string& stage_spec, const std::filesystem::path& file_path);

}  // namespace quarrix_semantic_agent
