/*
 * Answers Chat Completions requests for tests: each POST is first checked by the static refusal,
 * which rebuilds the service's 401 and 400 error bodies, then recorded, and only an accepted
 * request draws an answer from pick, which takes the queue first, then the needle rules in order,
 * then the default. The scripted answers, the rules and the request log sit behind mutex_. A
 * delayed answer waits on stopping_cv_, so stop() ends the wait early. The strict-mode schema walk
 * rebuilds the service's error texts, including its Python-tuple paths, so tests can compare whole
 * messages.
 */
#include "llm/llm_stand_in.h"

#include <array>
#include <string_view>
#include <utility>

namespace qsa::testing {
namespace {

using Refusal = std::pair<int, nlohmann::json>;

// Sent as the message of the 401 refusal when the bearer token is missing or empty.
constexpr const char* kNoKeyMessage =
    "You didn't provide an API key. You need to provide your API key in an Authorization header "
    "using Bearer auth (i.e. Authorization: Bearer YOUR_KEY), or as the password field (with "
    "blank username) if you're accessing the API from your browser and are prompted for a "
    "username and password. You can obtain an API key from "
    "https://platform.openai.com/account/api-keys.";

// Keywords that strict mode does not support.
constexpr std::array<std::string_view, 19> kUnsupportedKeywords = {"minLength",
                                                                   "maxLength",
                                                                   "patternProperties",
                                                                   "unevaluatedProperties",
                                                                   "propertyNames",
                                                                   "minProperties",
                                                                   "maxProperties",
                                                                   "unevaluatedItems",
                                                                   "contains",
                                                                   "minContains",
                                                                   "maxContains",
                                                                   "uniqueItems",
                                                                   "allOf",
                                                                   "not",
                                                                   "if",
                                                                   "then",
                                                                   "else",
                                                                   "dependentRequired",
                                                                   "dependentSchemas"};

// Builds the service's error envelope; `param` and `code` become JSON null when given nullptr, as
// in the 401 refusal, which names no parameter.
Refusal invalid_request(int status, std::string message, nlohmann::json param,
                        nlohmann::json code = nullptr) {
  return {status,
          {{"error",
            {{"message", std::move(message)},
             {"type", "invalid_request_error"},
             {"param", std::move(param)},
             {"code", std::move(code)}}}}};
}

// A schema path as the service writes it: a Python tuple of texts ("()", "('items',)").
std::string context_text(const std::vector<std::string>& path) {
  // Quotes every element and joins them with ", ": an empty path gives "()", and {"properties",
  // "a"} gives "('properties', 'a')".
  std::string out = "(";
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (i > 0) out += ", ";
    out += "'" + path[i] + "'";
  }
  // A one-element tuple needs a trailing comma in Python, so {"items"} gives "('items',)".
  if (path.size() == 1) out += ",";
  return out + ")";
}

// True when "type" is that text or a list that contains it, so {"type": ["object", "null"]} counts
// as an object; a schema without "type" has no type.
bool has_type(const nlohmann::json& schema, const std::string& type) {
  auto it = schema.find("type");
  if (it == schema.end()) return false;
  if (it->is_string()) return *it == type;
  if (it->is_array()) {
    for (const auto& t : *it) {
      if (t == type) return true;
    }
  }
  return false;
}

// The first strict-mode rule that `schema` (at `path`) breaks, as the error message's tail.
std::optional<std::string> strict_violation(const nlohmann::json& schema,
                                            std::vector<std::string>& path) {
  // Subschemas that are not objects, such as true or false, are not checked.
  if (!schema.is_object()) return std::nullopt;
  // Built once per level from the current path, so a message names the subschema where the first
  // problem was found.
  const std::string context = "In context=" + context_text(path) + ", ";
  // Checks run in a fixed order and the first failure is returned: unsupported keywords, then
  // object rules, array items, anyOf branches and finally definitions, each descending
  // depth-first.
  for (std::string_view keyword : kUnsupportedKeywords) {
    if (schema.contains(std::string(keyword))) {
      return context + "'" + std::string(keyword) + "' is not permitted.";
    }
  }
  if (has_type(schema, "object")) {
    auto additional = schema.find("additionalProperties");
    // A missing value or any value other than false, including true or a schema, is refused.
    if (additional == schema.end() || *additional != false) {
      return context + "'additionalProperties' is required to be supplied and to be false.";
    }
    const nlohmann::json properties = schema.value("properties", nlohmann::json::object());
    const nlohmann::json required = schema.value("required", nlohmann::json::array());
    if (properties.is_object()) {
      // Every property key must appear in required; properties {a, b} with required ["a"] reports
      // Missing 'b'. All keys are checked before any property is descended into.
      for (const auto& [key, _] : properties.items()) {
        bool listed = false;
        if (required.is_array()) {
          for (const auto& r : required) listed = listed || r == key;
        }
        if (!listed) {
          return context +
                 "'required' is required to be supplied and to be an array including every key "
                 "in properties. Missing '" +
                 key + "'.";
        }
      }
      for (const auto& [key, sub] : properties.items()) {
        // path is shared and changed in place; each push is undone before a found violation is
        // returned, so sibling checks and callers see the right context.
        path.push_back("properties");
        path.push_back(key);
        auto found = strict_violation(sub, path);
        path.resize(path.size() - 2);
        if (found) return found;
      }
    }
  }
  if (has_type(schema, "array")) {
    auto items = schema.find("items");
    // An array-typed schema must give items, and the walk descends into it with the path element
    // 'items'.
    if (items == schema.end()) return context + "array schema missing items.";
    path.push_back("items");
    auto found = strict_violation(*items, path);
    path.pop_back();
    if (found) return found;
  }
  if (auto any = schema.find("anyOf"); any != schema.end() && any->is_array()) {
    // Branches are named by their index, so the second branch of a top-level anyOf reports
    // context=('anyOf', '1').
    for (std::size_t i = 0; i < any->size(); ++i) {
      path.push_back("anyOf");
      path.push_back(std::to_string(i));
      auto found = strict_violation((*any)[i], path);
      path.resize(path.size() - 2);
      if (found) return found;
    }
  }
  // Both definition keywords are walked, $defs first, and each named subschema carries the keyword
  // and its name in its path.
  for (const char* defs : {"$defs", "definitions"}) {
    auto it = schema.find(defs);
    if (it == schema.end() || !it->is_object()) continue;
    for (const auto& [key, sub] : it->items()) {
      path.push_back(defs);
      path.push_back(key);
      auto found = strict_violation(sub, path);
      path.resize(path.size() - 2);
      if (found) return found;
    }
  }
  return std::nullopt;
}

std::optional<Refusal> response_format_refusal(const nlohmann::json& format) {
  // Only a json_schema format whose strict is exactly true is checked; other formats, and a
  // missing or false strict, pass.
  if (!format.is_object() || format.value("type", "") != "json_schema") return std::nullopt;
  const nlohmann::json json_schema = format.value("json_schema", nlohmann::json::object());
  if (!json_schema.is_object() || json_schema.value("strict", false) != true) return std::nullopt;
  // A missing or non-text name leaves the quotes in the prefix empty.
  const std::string name =
      json_schema.contains("name") && json_schema["name"].is_string() ? json_schema["name"] : "";
  const std::string prefix = "Invalid schema for response_format '" + name + "': ";
  const nlohmann::json schema = json_schema.value("schema", nlohmann::json::object());
  // The root must be typed object and have no anyOf. Type "array" reports got 'type: "array"', no
  // type reports "None", and a non-text type without "object" in it is shown as its JSON dump.
  if (!schema.is_object() || !has_type(schema, "object") || schema.contains("anyOf")) {
    std::string got = "None";
    if (schema.is_object() && schema.contains("type")) {
      got = schema["type"].is_string() ? schema["type"].get<std::string>() : schema["type"].dump();
    }
    return invalid_request(
        400,
        prefix + "schema must be a JSON Schema of 'type: \"object\"', got 'type: \"" + got + "\"'.",
        "response_format");
  }
  // The walk starts with an empty path, so problems at the root are reported in context=().
  std::vector<std::string> path;
  if (auto violation = strict_violation(schema, path)) {
    return invalid_request(400, prefix + *violation, "response_format");
  }
  return std::nullopt;
}

}  // namespace

// Checks run in the service's order, token first, then messages, then response_format, and the
// first failure wins.
std::optional<Refusal> LlmStandIn::refusal(const std::string& authorization,
                                           const nlohmann::json& body) {
  constexpr std::string_view kBearer = "Bearer ";
  // Any other scheme, or "Bearer " followed only by spaces, counts as no key.
  if (!authorization.starts_with(kBearer) ||
      authorization.find_first_not_of(' ', kBearer.size()) == std::string::npos) {
    return invalid_request(401, kNoKeyMessage, nullptr);
  }
  // A body that is not an object, including one that was not JSON (a discarded value), is not
  // refused here.
  if (!body.is_object()) return std::nullopt;
  auto messages = body.find("messages");
  if (messages == body.end()) {
    return invalid_request(400, "Missing required parameter: 'messages'.", "messages",
                           "missing_required_parameter");
  }
  // Only an empty list is refused; a messages value of another type passes.
  if (messages->is_array() && messages->empty()) {
    return invalid_request(400, "[] is too short - 'messages'", "messages");
  }
  if (auto format = body.find("response_format"); format != body.end()) {
    // Returned directly since this is the last check; it is nullopt when the format passes.
    return response_format_refusal(*format);
  }
  return std::nullopt;
}

// The whole reply is built in this single POST handler, with "{}" as the default content.
LlmStandIn::LlmStandIn() {
  default_.content = "{}";
  server_.server().Post(
      "/v1/chat/completions", [this](const httplib::Request& req, httplib::Response& res) {
        // Parsing without exceptions yields a discarded value on bad JSON, which refusal and pick
        // treat as a non-object and the log stores as null.
        auto body = nlohmann::json::parse(req.body, nullptr, false);
        const std::string authorization = req.get_header_value("Authorization");
        // Computed before taking the lock, since it reads only its arguments.
        auto refused = refusal(authorization, body);
        Answer answer;
        {
          std::unique_lock lock(mutex_);
          // Every request is recorded, refused or not; a refused one uses up no queued answer and
          // gets no delay.
          requests_.push_back({authorization, body.is_discarded() ? nullptr : body});
          if (!refused) {
            answer = pick(body);
            // wait_for releases mutex_ while waiting, so other requests and the setters go on
            // during the delay; it returns early once stop() sets stopping_.
            if (answer.delay.count() > 0)
              stopping_cv_.wait_for(lock, answer.delay, [this] { return stopping_; });
          }
        }
        if (refused) {
          res.status = refused->first;
          res.set_content(refused->second.dump(), "application/json");
          return;
        }
        res.status = answer.status;
        if (!answer.retry_after.empty()) res.set_header("Retry-After", answer.retry_after);
        // A raw body replaces the completion entirely; status and Retry-After still apply.
        if (answer.raw_body) {
          res.set_content(*answer.raw_body, "application/json");
          return;
        }
        // An absent content or refusal is sent as JSON null.
        nlohmann::json message = {
            {"role", "assistant"},
            {"content", answer.content ? nlohmann::json(*answer.content) : nlohmann::json()},
            {"refusal", answer.refusal ? nlohmann::json(*answer.refusal) : nlohmann::json()}};
        // The id, created time and token counts are fixed; model echoes the request's model, or is
        // empty.
        nlohmann::json out = {
            {"id", "chatcmpl-standin"},
            {"object", "chat.completion"},
            {"created", 0},
            {"model", body.is_object() ? body.value("model", "") : ""},
            {"choices",
             {{{"index", 0}, {"message", message}, {"finish_reason", answer.finish_reason}}}},
            {"usage", {{"prompt_tokens", 10}, {"completion_tokens", 5}, {"total_tokens", 15}}}};
        res.set_content(out.dump(), "application/json");
      });
}

// Stopping also wakes any handler still waiting out a delay.
LlmStandIn::~LlmStandIn() { stop(); }

void LlmStandIn::start(int port) {
  {
    std::lock_guard lock(mutex_);
    stopping_ = false;
  }
  server_.start(port);
}

void LlmStandIn::stop() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock so that a handler between its predicate check and its wait cannot miss
    // the notify.
    stopping_ = true;
  }
  stopping_cv_.notify_all();
  server_.stop();
}
std::string LlmStandIn::base_url() const { return server_.base_url() + "/v1"; }

// Rules keep their registration order and are never used up.
void LlmStandIn::on_prompt(std::string needle, Answer answer) {
  std::lock_guard lock(mutex_);
  rules_.emplace_back(std::move(needle), std::move(answer));
}

void LlmStandIn::push(Answer answer) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(answer));
}

// Queues count separate answers, and none when count is zero or less. For example, fail_next(2,
// 503, "1") gives the next two accepted requests a 503 with Retry-After: 1 and an error body of
// type server_error.
void LlmStandIn::fail_next(int count, int status, std::string retry_after) {
  for (int i = 0; i < count; ++i) {
    Answer answer;
    answer.status = status;
    answer.retry_after = retry_after;
    answer.raw_body = nlohmann::json{{"error",
                                      {{"message", "stand-in failure " + std::to_string(status)},
                                       {"type", "server_error"}}}}
                          .dump();
    push(std::move(answer));
  }
}

void LlmStandIn::set_default(Answer answer) {
  std::lock_guard lock(mutex_);
  default_ = std::move(answer);
}

// Called by the handler with mutex_ held.
LlmStandIn::Answer LlmStandIn::pick(const nlohmann::json& body) {
  // Queued answers are used once each, oldest first, whatever the request contains.
  if (!queue_.empty()) {
    Answer answer = std::move(queue_.front());
    queue_.pop_front();
    return answer;
  }
  if (body.is_object() && body.contains("messages") && body["messages"].is_array()) {
    // Rule order outranks message order: the first rule whose needle occurs in any message wins.
    // Only text contents are searched, so list-form contents never match, and an empty needle
    // matches any text content.
    for (const auto& [needle, answer] : rules_) {
      for (const auto& message : body["messages"]) {
        if (message.is_object() && message.contains("content") && message["content"].is_string() &&
            message["content"].get<std::string>().find(needle) != std::string::npos) {
          // Returned as a copy, so the rule stays for later requests.
          return answer;
        }
      }
    }
  }
  return default_;
}

// Returns a copy of the log taken under the lock.
std::vector<LlmStandIn::Recorded> LlmStandIn::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

int LlmStandIn::request_count() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(requests_.size());
}

}  // namespace qsa::testing
