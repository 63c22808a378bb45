#pragma once

// An OpenAI-compatible Chat Completions endpoint on loopback that answers from a script and
// records every request. Like the real service it first refuses, with its error body, a request
// without a bearer token (401), without messages (400) or with a strict `json_schema` response
// format whose schema breaks the strict-mode rules (400); no scripted answer is used up then.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/loopback_server.h"

namespace qsa::testing {

class LlmStandIn {
 public:
  struct Answer {
    // The assistant message's content (null when absent).
    std::optional<std::string> content;
    std::optional<std::string> refusal;
    std::string finish_reason = "stop";
    int status = 200;
    // Sent as the whole body instead of a chat completion (malformed answers, error bodies).
    std::optional<std::string> raw_body;
    std::string retry_after;
    // Waits this long before answering; stop() cuts the wait short (a long delay stands for a
    // service that never answers).
    std::chrono::milliseconds delay{0};
  };

  struct Recorded {
    std::string authorization;
    nlohmann::json body;  // null when the body was not JSON
  };

  LlmStandIn();
  ~LlmStandIn();

  // Starts on 127.0.0.1 (`port` 0: any free port).
  void start(int port = 0);
  void stop();
  // The base URL for OPENAI_BASE_URL: "http://127.0.0.1:<port>/v1".
  std::string base_url() const;

  // Answers a request whose messages contain `needle` (first matching rule wins, after queued
  // answers).
  void on_prompt(std::string needle, Answer answer);
  // Queues an answer for the next request, before any rule.
  void push(Answer answer);
  // Queues `count` answers with this status (and an OpenAI-style error body).
  void fail_next(int count, int status, std::string retry_after = "");
  // The answer when nothing else applies (default: content "{}").
  void set_default(Answer answer);

  std::vector<Recorded> requests() const;
  int request_count() const;

  // Why the real service would refuse a request with this Authorization header and body: the
  // status and the OpenAI error body ({"error": {message, type, param, code}}); nullopt when it
  // would take it.
  static std::optional<std::pair<int, nlohmann::json>> refusal(const std::string& authorization,
                                                               const nlohmann::json& body);

 private:
  Answer pick(const nlohmann::json& body);

  LoopbackServer server_;
  mutable std::mutex mutex_;
  std::condition_variable stopping_cv_;
  bool stopping_ = false;
  std::deque<Answer> queue_;
  std::vector<std::pair<std::string, Answer>> rules_;
  Answer default_;
  std::vector<Recorded> requests_;
};

}  // namespace qsa::testing
