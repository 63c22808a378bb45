#pragma once

// One chat-completion request to an OpenAI-compatible Chat Completions endpoint.

#include <chrono>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "http/http.h"

namespace qsa::llm {

struct ChatMessage {
  std::string role;
  std::string content;
  bool operator==(const ChatMessage&) const = default;
};

struct CompletionRequest {
  std::string model;
  std::vector<ChatMessage> messages;
  // The "response_format" object sent as is, keys in their order; null sends none (free text).
  nlohmann::ordered_json response_format;
};

struct Usage {
  std::int64_t prompt_tokens = 0;
  std::int64_t completion_tokens = 0;
  std::int64_t total_tokens = 0;
};

// The first choice of a chat-completion answer.
struct CompletionResponse {
  std::string id;
  std::string model;
  std::optional<std::string> content;
  std::optional<std::string> refusal;
  std::string finish_reason;
  std::optional<Usage> usage;
};

// The function every LLM client calls; the tracing layer wraps it.
using CompletionFn = std::function<CompletionResponse(const CompletionRequest&)>;

// The request body as sent to the endpoint, keys in the order they are sent.
nlohmann::ordered_json to_json(const CompletionRequest& request);
// The answer in the endpoint's own shape (one choice).
nlohmann::json to_json(const CompletionResponse& response);
// Reads an endpoint answer body. Throws RuntimeError when it has no first choice.
CompletionResponse completion_response_from_json(const nlohmann::json& body);

struct ClientOptions {
  std::chrono::milliseconds timeout = std::chrono::minutes(10);
  int max_retries = 2;
  http::Sleeper sleep = http::real_sleeper();
};

// A completion function: POST <OPENAI_BASE_URL or https://api.openai.com/v1>/chat/completions
// with "Authorization: Bearer <OPENAI_API_KEY>", both read at each call; the key is registered
// as a secret (common/secrets.h) before it is sent. Connection failures, 408, 409, 429 and 5xx
// are retried with exponential backoff (honouring Retry-After). Throws RuntimeError when the key
// is unset, ServiceError when the request fails (the key masked wherever the answer echoes it),
// RuntimeError when the answer is not a chat completion.
CompletionFn make_completion(ClientOptions options = {});

// make_completion() with the default options.
CompletionResponse completion(const CompletionRequest& request);

}  // namespace qsa::llm
