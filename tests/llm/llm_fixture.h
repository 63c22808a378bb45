#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "llm/completion.h"
#include "llm/llm_stand_in.h"

namespace qsa::llm::test {

inline constexpr const char* kKey = "sk-test-0123456789abcdef";

// A running LLM stand-in with OPENAI_BASE_URL and OPENAI_API_KEY pointing at it, and a
// completion function whose retry waits are recorded instead of slept.
class LlmFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    stand_in_.start();
    setenv("OPENAI_BASE_URL", stand_in_.base_url().c_str(), 1);
    setenv("OPENAI_API_KEY", kKey, 1);
    ClientOptions options;
    options.sleep = [this](std::chrono::milliseconds d) { waits_.push_back(d); };
    completion_ = make_completion(options);
  }
  void TearDown() override {
    unsetenv("OPENAI_BASE_URL");
    unsetenv("OPENAI_API_KEY");
  }

  static CompletionRequest simple_request() {
    return {"gpt-4o-mini", {{"system", "be brief"}, {"user", "hello"}}, nullptr};
  }

  qsa::testing::LlmStandIn stand_in_;
  std::vector<std::chrono::milliseconds> waits_;
  CompletionFn completion_;
};

}  // namespace qsa::llm::test
