/*
 * Carries the service's Snowflake work: reading connection settings from the environment, asking
 * Cortex Analyst a question, and uploading a local file to a stage. A question goes through
 * analyst_request, then the connection's REST session, then read_analyst_reply, which turns the
 * reply's content blocks into AnalystItem values in reply order. The SemanticModel overload
 * serialises the model and hands it to the SemanticModelSource overload. put_file builds its
 * statement with put_statement and runs it on the connection.
 */
#include "quarrix_semantic_agent/cortex.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "common/errors.h"
#include "common/log.h"
#include "common/text.h"
#include "http/http.h"

// The process environment is walked directly so that each variable can be matched on its name in
// any case.
extern char** environ;

namespace quarrix_semantic_agent {

using qsa::snowflake::NativeSnowflakeConnection;

namespace {

// Matched in lower case against each variable's name; the setting is whatever follows it, also
// lowercased.
constexpr std::string_view kEnvPrefix = "SNOWFLAKE__CONNECTION__";

// A single-quoted SQL literal that reads back as exactly `text`.
std::string quoted_literal(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    // Quotes and backslashes get a backslash, so O'Brien becomes 'O\'Brien' and a trailing
    // backslash cannot swallow the closing quote.
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  out += '\'';
  return out;
}

}  // namespace

SnowflakeProvisioningConfig SnowflakeProvisioningConfig::from_env() {
  SnowflakeProvisioningConfig config;
  const auto& names = qsa::snowflake::SnowflakeConnectionConfig::setting_names();
  const std::string prefix = qsa::ascii_lower(kEnvPrefix);
  // Sorted so that when two spellings of one variable are set, the outcome does not depend on
  // the order of the environment.
  std::vector<std::pair<std::string, std::string>> variables;
  // A null environ, or an entry without '=', is skipped rather than failing the read.
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    auto equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    std::string name(text.substr(0, equals));
    // Only the prefix is compared without regard to case: Snowflake__Connection__Account=x is kept
    // and yields the setting "account".
    if (!qsa::ascii_lower(name).starts_with(prefix)) continue;
    variables.emplace_back(std::move(name), std::string(text.substr(equals + 1)));
  }
  std::sort(variables.begin(), variables.end());
  for (const auto& [name, value] : variables) {
    std::string setting = qsa::ascii_lower(name).substr(prefix.size());
    // Names outside setting_names() are dropped silently, so a misspelt variable leaves its
    // setting at the default.
    if (std::find(names.begin(), names.end(), setting) == names.end()) continue;
    config.set(setting, value, name);
  }
  // Validation runs once, after every setting is applied, so its checks see the final combined
  // values.
  config.validate(kEnvPrefix);
  return config;
}

namespace {

// The POST that asks Cortex Analyst `prompt` against the model, with the account's request time
// limit; SnowflakeRestful::perform adds the Authorization header.
qsa::http::Request analyst_request(const NativeSnowflakeConnection& conn,
                                   const SemanticModelSource& semantic_model_file,
                                   const std::string& prompt) {
  nlohmann::ordered_json request_body;
  // A single user message holding one text part; Analyst is asked for the whole answer at once,
  // not a stream.
  request_body["messages"] = nlohmann::ordered_json::array(
      {{{"role", "user"},
        {"content", nlohmann::ordered_json::array({{{"type", "text"}, {"text", prompt}}})}}});
  request_body["stream"] = false;
  // An inline model goes under "semantic_model"; otherwise the string is a staged file reference
  // and goes under "semantic_model_file".
  if (const auto* model = std::get_if<CompactModelJson>(&semantic_model_file)) {
    request_body["semantic_model"] = model->text;
  } else {
    request_body["semantic_model_file"] = std::get<std::string>(semantic_model_file);
  }

  qsa::http::Request request;
  request.method = "POST";
  request.url = "https://" + conn.host() + "/api/v2/cortex/analyst/message";
  request.headers = {{"Content-Type", "application/json"}};
  // Compact output; invalid UTF-8 in the prompt or model is replaced with U+FFFD instead of making
  // dump throw.
  request.body =
      request_body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  request.timeout = conn.request_timeout();
  request.extra_ca_file = conn.extra_ca_file();
  return request;
}

// The text, sql and suggestions blocks of a Cortex Analyst reply in reply order. Throws as
// call_snowflake_analyst describes for a failed status and a malformed reply.
std::vector<AnalystItem> read_analyst_reply(const qsa::http::Response& response) {
  if (response.status >= 400) {
    // A long body is quoted only in part, with its full length.
    std::string body = qsa::http::body_excerpt(response.body);
    qsa::log::error("Request failed with status {}: {}", response.status, body);
    throw qsa::RuntimeError("Failed request with status " + std::to_string(response.status) + ": " +
                            body);
  }
  qsa::log::info("Request successful, parsing response");

  // A body that is not JSON throws the JSON reader's parse error unchanged.
  nlohmann::json reply = nlohmann::json::parse(response.body);
  if (!reply.is_object()) throw qsa::RuntimeError("Cortex Analyst reply is not a JSON object");
  // A missing "message" or "content" counts as empty and yields an empty result, but a present
  // value of the wrong type, null included, throws.
  nlohmann::json message = reply.contains("message") ? reply["message"] : nlohmann::json::object();
  if (!message.is_object()) {
    throw qsa::RuntimeError("Cortex Analyst reply: \"message\" is " +
                            std::string(message.type_name()) + ", not an object");
  }
  nlohmann::json content =
      message.contains("content") ? message["content"] : nlohmann::json::array();
  if (!content.is_array()) {
    throw qsa::RuntimeError("Cortex Analyst reply: \"content\" is " +
                            std::string(content.type_name()) + ", not an array");
  }
  qsa::log::debug("Content blocks: {}", content.dump(2));

  // Looks up `key` in one block, throwing RuntimeError for a non-object block and KeyError when
  // the key is absent.
  auto read = [](const nlohmann::json& block, const char* key) -> const nlohmann::json& {
    if (!block.is_object()) {
      throw qsa::RuntimeError("Cortex Analyst reply: a content block is " +
                              std::string(block.type_name()) + ", not an object");
    }
    auto it = block.find(key);
    if (it == block.end()) throw qsa::KeyError(key);
    return *it;
  };
  // Answer texts and statements are texts; any other value there makes the reply malformed.
  auto read_text = [&read](const nlohmann::json& block, const char* block_kind,
                           const char* key) -> const nlohmann::json& {
    const nlohmann::json& value = read(block, key);
    if (!value.is_string()) {
      throw qsa::RuntimeError("Cortex Analyst reply: the \"" + std::string(key) + "\" of " +
                              block_kind + " is " + value.type_name() + ", not text");
    }
    return value;
  };
  std::vector<AnalystItem> accumulated_content;
  for (const auto& block : content) {
    // Every block needs a "type"; one that is not text, sql or suggestions (or is not a string) is
    // skipped.
    const nlohmann::json& type = read(block, "type");
    if (type == "text") {
      // A text block is kept as its JSON string, not unwrapped; sql and suggestions become
      // AnalystPair values tagged with their kind, suggestions in whatever JSON shape the reply
      // gives.
      accumulated_content.emplace_back(std::in_place_type<nlohmann::json>,
                                       read_text(block, "a text block", "text"));
    } else if (type == "sql") {
      accumulated_content.emplace_back(
          AnalystPair{"sql", read_text(block, "an sql block", "statement")});
    } else if (type == "suggestions") {
      accumulated_content.emplace_back(AnalystPair{"suggestions", read(block, "suggestions")});
    }
  }
  return accumulated_content;
}

}  // namespace

std::vector<AnalystItem> call_snowflake_analyst(NativeSnowflakeConnection& conn,
                                                const SemanticModelSource& semantic_model_file,
                                                const std::string& prompt) {
  qsa::log::info("Making non-streaming request to Snowflake Analyst with prompt: {}", prompt);
  const auto* rest = conn.rest();
  // A connection without a REST session cannot carry the token-authenticated POST.
  qsa::qsa_assert(rest != nullptr);
  qsa::http::Response response;
  try {
    response = rest->perform(analyst_request(conn, semantic_model_file, prompt), "cortex analyst");
  } catch (const qsa::http::TimedOut& e) {
    // Names the setting behind the limit.
    throw qsa::http::TimedOut("cortex analyst", std::string(e.what()) + " (" +
                                                    std::string(kEnvPrefix) + "REQUEST_TIMEOUT)");
  }
  return read_analyst_reply(response);
}

std::string put_statement(const std::string& stage_spec, const std::filesystem::path& file_path) {
  return "PUT " + quoted_literal("file://" + file_path.string()) + " " + quoted_literal(stage_spec);
}

std::string put_file(NativeSnowflakeConnection& conn, const std::string& stage_spec,
                     const std::filesystem::path& file_path) {
  // Checked before anything reaches the connection.
  if (!stage_spec.starts_with("@")) throw qsa::InvalidArgument("Stage spec must start with @");
  conn.execute_string(put_statement(stage_spec, file_path));
  std::filesystem::path name = file_path.filename();
  // A path ending in a separator has an empty filename, so /tmp/dir/ falls back to its parent's
  // last component and yields @st/dir.
  if (name.empty()) name = file_path.parent_path().filename();
  return stage_spec + "/" + name.string();
}

std::vector<AnalystItem> call_snowflake_analyst(NativeSnowflakeConnection& conn,
                                                const SemanticModel& semantic_model_file,
                                                const std::string& prompt) {
  // Serialised with no indentation and without absent fields, then sent inline rather than as a
  // staged file.
  return call_snowflake_analyst(
      conn, SemanticModelSource(CompactModelJson{semantic_model_file.to_json(std::nullopt, true)}),
      prompt);
}

}  // namespace quarrix_semantic_agent
