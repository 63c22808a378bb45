#include "llm/completion.h"

#include <gtest/gtest.h>

#include "common/errors.h"
#include "common/log.h"
#include "common/secrets.h"
#include "llm_fixture.h"
#include "support/test_support.h"

namespace qsa::llm::test {
namespace {

using Answer = qsa::testing::LlmStandIn::Answer;
using ::testing::EndsWith;
using ::testing::HasSubstr;

// An empty subclass of the fixture, so these tests are grouped under the ChatCompletion name.
class ChatCompletion : public LlmFixture {};

TEST_F(ChatCompletion, SendsModelMessagesAndKeyAndReadsFirstChoice) {
  Answer answer;
  answer.content = "hi there";
  stand_in_.push(answer);
  CompletionResponse response = completion_(simple_request());

  EXPECT_EQ(response.content.value_or(""), "hi there");
  EXPECT_EQ(response.finish_reason, "stop");
  EXPECT_EQ(response.model, "gpt-4o-mini");
  ASSERT_TRUE(response.usage.has_value());
  EXPECT_EQ(response.usage->total_tokens, 15);

  auto requests = stand_in_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].authorization, std::string("Bearer ") + kKey);
  // Bodies are compared as parsed JSON, so key order and whitespace do not matter. simple_request
  // has no response format, and no response_format key may be sent for it.
  EXPECT_EQ(requests[0].body, nlohmann::json::parse(R"({"model":"gpt-4o-mini","messages":[
              {"role":"system","content":"be brief"},{"role":"user","content":"hello"}]})"));
}

TEST_F(ChatCompletion, BaseUrlWithTrailingSlashAndKeyReadAtEachCall) {
  setenv("OPENAI_BASE_URL", (stand_in_.base_url() + "/").c_str(), 1);
  completion_(simple_request());
  setenv("OPENAI_API_KEY", "sk-second", 1);
  completion_(simple_request());
  auto requests = stand_in_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].authorization, "Bearer sk-second");
}

TEST_F(ChatCompletion, MissingKeyFailsBeforeAnyRequest) {
  unsetenv("OPENAI_API_KEY");
  EXPECT_THROW_MSG(completion_(simple_request()), RuntimeError, "llm: OPENAI_API_KEY is not set");
  EXPECT_EQ(stand_in_.request_count(), 0);
}

// failures is how many failing answers are queued and expected_calls is how many requests the
// server sees. 503 with 3 failures gives 3 calls and an error, so there are at most 3 attempts.
// 408 and 409 are retried once to success, while 400, 401 and 404 are never retried.
TEST_F(ChatCompletion, RetriesRetryableStatusesUpToTwoTimes) {
  struct Case {
    int status;
    int failures;
    int expected_calls;
    bool succeeds;
  };
  const Case cases[] = {
      {429, 2, 3, true}, {500, 2, 3, true},  {503, 3, 3, false}, {408, 1, 2, true},
      {409, 1, 2, true}, {400, 1, 1, false}, {401, 1, 1, false}, {404, 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    // A fresh server per case keeps request counts and queued failures from leaking between cases,
    // so the base URL is repointed to it.
    qsa::testing::LlmStandIn server;
    server.start();
    setenv("OPENAI_BASE_URL", server.base_url().c_str(), 1);
    server.fail_next(c.failures, c.status);
    waits_.clear();
    if (c.succeeds) {
      EXPECT_NO_THROW(completion_(simple_request()));
    } else {
      if (auto e = THROWN(completion_(simple_request()), ServiceError)) {
        EXPECT_EQ(e->status(), c.status);
        EXPECT_THAT(e->what(),
                    HasSubstr("HTTP " + std::to_string(c.status) + ": stand-in failure"));
      }
    }
    EXPECT_EQ(server.request_count(), c.expected_calls);
    // One wait is recorded per retry, so waits equal calls minus one. For example, 429 with 2
    // failures gives 3 calls and 2 waits.
    EXPECT_EQ(waits_.size(), static_cast<size_t>(c.expected_calls - 1));
  }
}

// Two 503s give two computed waits, the second double the first. A 429 carrying "7" replaces the
// computed wait with exactly 7 seconds.
TEST_F(ChatCompletion, BackoffDoublesAndRetryAfterIsHonoured) {
  stand_in_.fail_next(2, 503);
  completion_(simple_request());
  ASSERT_EQ(waits_.size(), 2u);
  EXPECT_EQ(waits_[1], waits_[0] * 2);

  // Cleared so the second half counts only its own waits.
  waits_.clear();
  stand_in_.fail_next(1, 429, "7");
  completion_(simple_request());
  ASSERT_EQ(waits_.size(), 1u);
  EXPECT_EQ(waits_[0], std::chrono::seconds(7));
}

TEST_F(ChatCompletion, ConnectionFailuresAreRetriedThenReported) {
  // Nothing is expected to listen on port 1 of the loopback address, so every attempt fails to
  // connect: three attempts, two waits, then a ServiceError.
  setenv("OPENAI_BASE_URL", "http://127.0.0.1:1/v1", 1);
  EXPECT_THROW(completion_(simple_request()), ServiceError);
  EXPECT_EQ(waits_.size(), 2u);
}

TEST_F(ChatCompletion, RequestTimeLimitEndsAStalledRequest) {
  // The stand-in holds each request until the test ends, far beyond the limit, and attempts are
  // counted where they start: however slowly a loaded machine connects or schedules the
  // stand-in, every attempt ends by the time limit.
  Answer stalled;
  stalled.delay = std::chrono::minutes(2);
  // One stalled answer for each of the three attempts.
  for (int i = 0; i < 3; ++i) stand_in_.push(stalled);
  ClientOptions options;
  options.timeout = std::chrono::milliseconds(500);
  // A separate completion function is built here for the short timeout, so its sleep must be set
  // again to keep recording waits.
  options.sleep = [this](std::chrono::milliseconds d) { waits_.push_back(d); };
  if (auto e = THROWN(make_completion(options)(simple_request()), ServiceError)) {
    // A time-out has no HTTP status, and the error reports it as 0.
    EXPECT_EQ(e->status(), 0);
    EXPECT_THAT(e->what(), HasSubstr("within the time limit of 500 ms"));
  }
  EXPECT_EQ(waits_.size(), 2u) << "a time-out is retried like a connection failure";
}

TEST_F(ChatCompletion, KeyIsNeverLoggedNorInErrors) {
  Answer echo;
  echo.status = 401;
  echo.raw_body = std::string(R"({"error":{"message":"Incorrect API key provided: )") + kKey +
                  R"(","type":"invalid_request_error"}})";
  stand_in_.push(echo);
  log::Capture capture;
  if (auto e = THROWN(completion_(simple_request()), ServiceError)) {
    EXPECT_EQ(std::string(e->what()).find(kKey), std::string::npos) << e->what();
    EXPECT_EQ(e->body().find(kKey), std::string::npos);
    EXPECT_NE(std::string(e->what()).find("Incorrect API key provided: ****"), std::string::npos);
  }
  // Repeats the check on the connection-failure path, where there is no HTTP body to mask.
  setenv("OPENAI_BASE_URL", "http://127.0.0.1:1/v1", 1);
  try {
    completion_(simple_request());
  } catch (const ServiceError& e) {
    EXPECT_EQ(std::string(e.what()).find(kKey), std::string::npos);
  }
  EXPECT_EQ(capture.text().find(kKey), std::string::npos);
  // Shows the capture really recorded the request, so the missing key above is not a trivially
  // empty log.
  EXPECT_NE(capture.text().find("llm: chat completion request"), std::string::npos);
}

TEST_F(ChatCompletion, AKeyThatLooksLikeTheMaskIsMaskedInOnePass) {
  // The mask "****" contains the key "*" and is the key "****": masking must not search its own
  // replacement again.
  for (const char* key : {"****", "*"}) {
    SCOPED_TRACE(key);
    setenv("OPENAI_API_KEY", key, 1);
    Answer echo;
    echo.status = 401;
    echo.raw_body =
        std::string(R"({"error":{"message":"Incorrect API key provided: )") + key + R"("}})";
    stand_in_.push(echo);
    // With one pass, the key "*" becomes "****" and stops there instead of being masked again
    // inside its own replacement.
    EXPECT_THROW_THAT(completion_(simple_request()), ServiceError,
                      EndsWith("HTTP 401: Incorrect API key provided: ****"));
    // Masking touches only error text; the real key is still sent in the header.
    EXPECT_EQ(stand_in_.requests().back().authorization, std::string("Bearer ") + key);
    secrets::remove(key);  // a "*" registered would mask every "*" of the later tests
  }
}

TEST_F(ChatCompletion, MalformedAnswersAreErrors) {
  // Not JSON, an empty choices array and no choices key at all; each must raise RuntimeError
  // rather than yield a response.
  for (const char* body : {"not json", R"({"choices":[]})", R"({"id":"x"})"}) {
    SCOPED_TRACE(body);
    Answer answer;
    answer.raw_body = body;
    stand_in_.push(answer);
    EXPECT_THROW(completion_(simple_request()), RuntimeError);
  }
}

// No fixture or network is involved. Usage{3, 4, 7} puts 4 in completion_tokens, and a refusal
// never set must come back absent, not as an empty string.
TEST(CompletionJson, ResponseRoundTripsThroughEndpointShape) {
  CompletionResponse response;
  response.id = "c1";
  response.model = "m";
  response.content = "{\"a\":1}";
  response.finish_reason = "stop";
  response.usage = Usage{3, 4, 7};
  CompletionResponse back = completion_response_from_json(to_json(response));
  EXPECT_EQ(back.id, "c1");
  EXPECT_EQ(back.content, response.content);
  EXPECT_FALSE(back.refusal.has_value());
  EXPECT_EQ(back.usage->completion_tokens, 4);
}

}  // namespace
}  // namespace qsa::llm::test
