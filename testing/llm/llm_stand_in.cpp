#include "llm/llm_stand_in.h"

#include <utility>

namespace qsa::testing {

LlmStandIn::LlmStandIn() {
  default_.content = "{}";
  server_.server().Post(
      "/v1/chat/completions", [this](const httplib::Request& req, httplib::Response& res) {
        auto body = nlohmann::json::parse(req.body, nullptr, false);
        Answer answer;
        {
          std::unique_lock lock(mutex_);
          requests_.push_back(
              {req.get_header_value("Authorization"), body.is_discarded() ? nullptr : body});
          answer = pick(body);
          if (answer.delay.count() > 0)
            stopping_cv_.wait_for(lock, answer.delay, [this] { return stopping_; });
        }
        res.status = answer.status;
        if (!answer.retry_after.empty()) res.set_header("Retry-After", answer.retry_after);
        if (answer.raw_body) {
          res.set_content(*answer.raw_body, "application/json");
          return;
        }
        nlohmann::json message = {
            {"role", "assistant"},
            {"content", answer.content ? nlohmann::json(*answer.content) : nlohmann::json()},
            {"refusal", answer.refusal ? nlohmann::json(*answer.refusal) : nlohmann::json()}};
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
    stopping_ = true;
  }
  stopping_cv_.notify_all();
  server_.stop();
}
std::string LlmStandIn::base_url() const { return server_.base_url() + "/v1"; }

void LlmStandIn::on_prompt(std::string needle, Answer answer) {
  std::lock_guard lock(mutex_);
  rules_.emplace_back(std::move(needle), std::move(answer));
}

void LlmStandIn::push(Answer answer) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(answer));
}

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

LlmStandIn::Answer LlmStandIn::pick(const nlohmann::json& body) {
  if (!queue_.empty()) {
    Answer answer = std::move(queue_.front());
    queue_.pop_front();
    return answer;
  }
  if (body.is_object() && body.contains("messages") && body["messages"].is_array()) {
    for (const auto& [needle, answer] : rules_) {
      for (const auto& message : body["messages"]) {
        if (message.is_object() && message.contains("content") && message["content"].is_string() &&
            message["content"].get<std::string>().find(needle) != std::string::npos) {
          return answer;
        }
      }
    }
  }
  return default_;
}

std::vector<LlmStandIn::Recorded> LlmStandIn::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

int LlmStandIn::request_count() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(requests_.size());
}

}  // namespace qsa::testing
