/*
 * Builds chat completion requests in the OpenAI JSON shape, sends them through the shared HTTP
 * client with retries, and turns the JSON answer back into a CompletionResponse. make_completion
 * returns a callable that reads the key and base URL from the environment on each call, registers
 * the key as a secret, and posts to base + "/chat/completions". It throws ServiceError for a
 * non-2xx status, and RuntimeError for a missing key, a body that is not JSON or an answer without
 * choices. completion() reuses one such callable, and to_json(CompletionResponse) writes the same
 * shape that completion_response_from_json reads.
 */
#include "llm/completion.h"

#include <mutex>
#include <utility>

#include "common/env.h"
#include "common/errors.h"
#include "common/log.h"
#include "common/secrets.h"

namespace qsa::llm {
namespace {

constexpr const char* kService = "llm";
constexpr const char* kDefaultBaseUrl = "https://api.openai.com/v1";

std::string without_trailing_slash(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

// Some services echo the presented key in their error text: the key is a registered secret from
// before its first use, so every error text and log line masks it. The key is read at each call;
// one that is replaced stops being registered.
void register_key(const std::string& key) {
  // Function-local statics: one registered key for the whole process, guarded across threads.
  static std::mutex mutex;
  static std::string registered;
  std::lock_guard lock(mutex);
  // A key seen again returns early, so the secret list is only changed when the key differs.
  if (key == registered) return;
  secrets::add(key);
  secrets::remove(registered);
  registered = key;
}

// Prefers error.message when error is an object with a string message, then error itself when it
// is a string. Any other shape falls back to the raw body, including a body that does not parse,
// which yields a discarded value that is not an object.
std::string error_detail(const http::Response& response) {
  auto body = nlohmann::json::parse(response.body, nullptr, false);
  if (body.is_object() && body.contains("error")) {
    const auto& error = body["error"];
    if (error.is_object() && error.contains("message") && error["message"].is_string()) {
      return error["message"].get<std::string>();
    }
    if (error.is_string()) return error.get<std::string>();
  }
  return response.body;
}

// Replaces RetryPolicy's default status test: 408, 409, 429 and every status from 500 up are
// retried, so a 501 or 500 is retried here too.
bool retryable(int status) {
  return status == 408 || status == 409 || status == 429 || status >= 500;
}

// Gives nullopt both for an absent key and for a non-string value such as a JSON null content.
std::optional<std::string> optional_string(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

// Each message sends only role and content; ordered_json keeps "model" before "messages" in the
// dump.
nlohmann::ordered_json to_json(const CompletionRequest& request) {
  nlohmann::ordered_json messages = nlohmann::ordered_json::array();
  for (const auto& message : request.messages) {
    messages.push_back({{"role", message.role}, {"content", message.content}});
  }
  nlohmann::ordered_json body = {{"model", request.model}, {"messages", std::move(messages)}};
  if (!request.response_format.is_null()) body["response_format"] = request.response_format;
  return body;
}

// Absent content is written as JSON null while an absent refusal is left out; the single choice
// always has index 0.
nlohmann::json to_json(const CompletionResponse& response) {
  nlohmann::json message = {{"role", "assistant"}, {"content", nullptr}};
  if (response.content) message["content"] = *response.content;
  if (response.refusal) message["refusal"] = *response.refusal;
  nlohmann::json out = {{"id", response.id},
                        {"object", "chat.completion"},
                        {"model", response.model},
                        {"choices",
                         {{{"index", 0},
                           {"message", std::move(message)},
                           {"finish_reason", response.finish_reason}}}}};
  if (response.usage) {
    out["usage"] = {{"prompt_tokens", response.usage->prompt_tokens},
                    {"completion_tokens", response.usage->completion_tokens},
                    {"total_tokens", response.usage->total_tokens}};
  }
  return out;
}

// Only the first choice is read; a missing id, model or finish_reason becomes "", and a missing
// usage count becomes 0.
CompletionResponse completion_response_from_json(const nlohmann::json& body) {
  if (!body.is_object() || !body.contains("choices") || !body["choices"].is_array() ||
      body["choices"].empty() || !body["choices"][0].is_object()) {
    throw RuntimeError("llm: the chat completion answer has no choices");
  }
  const auto& choice = body["choices"][0];
  CompletionResponse response;
  response.id = optional_string(body, "id").value_or("");
  response.model = optional_string(body, "model").value_or("");
  response.finish_reason = optional_string(choice, "finish_reason").value_or("");
  if (choice.contains("message") && choice["message"].is_object()) {
    response.content = optional_string(choice["message"], "content");
    response.refusal = optional_string(choice["message"], "refusal");
  }
  if (body.contains("usage") && body["usage"].is_object()) {
    const auto& usage = body["usage"];
    Usage u;
    u.prompt_tokens = usage.value("prompt_tokens", std::int64_t{0});
    u.completion_tokens = usage.value("completion_tokens", std::int64_t{0});
    u.total_tokens = usage.value("total_tokens", std::int64_t{0});
    response.usage = u;
  }
  return response;
}

CompletionFn make_completion(ClientOptions options) {
  return [options = std::move(options)](const CompletionRequest& request) {
    // Read on every call, so a changed environment takes effect without rebuilding the callable.
    std::string key = env::get_or("OPENAI_API_KEY", "");
    if (key.empty()) throw RuntimeError("llm: OPENAI_API_KEY is not set");
    register_key(key);
    std::string base = without_trailing_slash(env::get_or("OPENAI_BASE_URL", kDefaultBaseUrl));

    http::Request http_request;
    http_request.method = "POST";
    http_request.url = base + "/chat/completions";
    http_request.headers = {{"Authorization", "Bearer " + key},
                            {"Content-Type", "application/json"},
                            {"Accept", "application/json"}};
    http_request.body = to_json(request).dump();
    http_request.timeout = options.timeout;

    http::RetryPolicy policy;
    policy.max_retries = options.max_retries;
    // Only max_retries, the status test and the sleeper are set; delays and Retry-After handling
    // keep the policy defaults.
    policy.retry_status = retryable;
    policy.sleep = options.sleep;

    log::debug("llm: chat completion request to {} for model {}", http::origin_of(base),
               request.model);
    http::Response response = http::perform_with_retries(http_request, kService, policy);
    // perform_with_retries returns the last answer even when its status still fails, so the status
    // is checked here; the message names only the origin, and the full body travels as the last
    // argument.
    if (response.status < 200 || response.status >= 300) {
      throw ServiceError(kService, response.status,
                         "llm: chat completion request to " + http::origin_of(base) +
                             " failed: HTTP " + std::to_string(response.status) + ": " +
                             excerpt(error_detail(response)),
                         response.body);
    }
    // Parsed without exceptions; a non-JSON body is quoted to at most 200 bytes.
    auto body = nlohmann::json::parse(response.body, nullptr, false);
    if (body.is_discarded()) {
      throw RuntimeError("llm: the chat completion answer is not JSON: " +
                         excerpt(response.body, 200));
    }
    return completion_response_from_json(body);
  };
}

CompletionResponse completion(const CompletionRequest& request) {
  // Built once on the first call, with thread-safe static initialization; the key and URL are
  // still read from the environment on every request.
  static const CompletionFn fn = make_completion();
  return fn(request);
}

}  // namespace qsa::llm
