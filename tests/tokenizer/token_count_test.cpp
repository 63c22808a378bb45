/*
 * Tests TokenCountMemo, which caches a counting function's result per text. A fake counter records
 * how often it ran for each text and returns the text's length, so tests can tell cache hits from
 * recounts. The tests cover single counting of repeated text, least-recently-used eviction at a
 * capacity of 100, that a throwing counter leaves nothing cached, and consistent results under
 * concurrent use. The last test checks _token_count against the gpt-4o-mini encoding.
 */
#include "tokenizer/token_count.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tokenizer/encodings.h"

namespace qsa::tokenizer {
namespace {

// A counter that records how often it ran for each text; the "count" is the text's length.
class CountingCounter {
 public:
  std::size_t operator()(std::string_view text) {
    // The memo may call the counter from several threads at once, so the run map is locked.
    std::lock_guard lock(mutex_);
    ++runs_[std::string(text)];
    if (fail_on_ && text == *fail_on_) {
      // Reset before throwing so that only the first call on this text fails and a retry succeeds.
      fail_on_.reset();
      throw std::runtime_error("encoder failed");
    }
    return text.size();
  }
  int runs(const std::string& text) {
    std::lock_guard lock(mutex_);
    return runs_[text];
  }
  void fail_once_on(std::string text) { fail_on_ = std::move(text); }

 private:
  std::mutex mutex_;
  std::map<std::string, int> runs_;
  std::optional<std::string> fail_on_;
};

std::string other(int i) { return "other text " + std::to_string(i); }

TEST(TokenCountMemo, RepeatedTextUsesCounterOnce) {
  CountingCounter counter;
  TokenCountMemo memo([&](std::string_view t) { return counter(t); });
  EXPECT_EQ(memo.count("SELECT 1"), 8U);
  EXPECT_EQ(memo.count("SELECT 1"), 8U);
  // The empty text is cached like any other, so its count of zero is also computed once.
  EXPECT_EQ(memo.count(""), 0U);
  EXPECT_EQ(memo.count(""), 0U);
  EXPECT_EQ(counter.runs("SELECT 1"), 1);
  EXPECT_EQ(counter.runs(""), 1);
}

TEST(TokenCountMemo, DropsLeastRecentlyUsedAfterHundredOthers) {
  CountingCounter counter;
  TokenCountMemo memo([&](std::string_view t) { return counter(t); });
  memo.count("kept");
  for (int i = 0; i < 99; ++i) memo.count(other(i));
  memo.count("kept");  // a hit is a use: "kept" is now the most recent again
  // Others 0 to 98 are evicted; "kept" survives but becomes the oldest, and the next hit makes it
  // the newest again.
  for (int i = 99; i < 198; ++i) memo.count(other(i));
  memo.count("kept");
  EXPECT_EQ(counter.runs("kept"), 1);
  EXPECT_EQ(memo.size(), 100U);

  // Ninety-nine of these evict others 99 to 197 and the hundredth evicts "kept", so it is counted
  // a second time.
  for (int i = 198; i < 298; ++i) memo.count(other(i));
  memo.count("kept");
  EXPECT_EQ(counter.runs("kept"), 2);
  EXPECT_EQ(memo.size(), 100U);
  // Storing "kept" again dropped the least recently used of the 100 texts before it.
  memo.count(other(199));
  EXPECT_EQ(counter.runs(other(199)), 1);
  // Storing "kept" evicted other 198, the oldest, while other 199 stayed cached.
  memo.count(other(198));
  EXPECT_EQ(counter.runs(other(198)), 2);
}

TEST(TokenCountMemo, FailureStoresNothing) {
  CountingCounter counter;
  TokenCountMemo memo([&](std::string_view t) { return counter(t); });
  counter.fail_once_on("bad");
  EXPECT_THROW(memo.count("bad"), std::runtime_error);
  EXPECT_EQ(memo.size(), 0U);
  // 3 is the length of "bad"; this call recounts, and the next is served from the cache, giving
  // two runs in all.
  EXPECT_EQ(memo.count("bad"), 3U);
  EXPECT_EQ(memo.count("bad"), 3U);
  EXPECT_EQ(counter.runs("bad"), 2);
}

TEST(TokenCountMemo, ConsistentUnderConcurrentUse) {
  CountingCounter counter;
  TokenCountMemo memo([&](std::string_view t) { return counter(t); });
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        // A hot set that always fits and a cold set that keeps evicting.
        const std::string text =
            i % 2 == 0 ? "hot " + std::to_string(i % 20) : other((i * 7 + t * 13) % 250);
        if (memo.count(text) != text.size()) ++wrong;
        if (memo.size() > TokenCountMemo::kCapacity) ++wrong;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  // More distinct texts than the capacity were counted, so the memo ends full.
  EXPECT_EQ(memo.size(), TokenCountMemo::kCapacity);
}

TEST(TokenCount, CountsInGpt4oMiniEncoding) {
  const std::string text = "SELECT '<|endoftext|>' AS x; -- <|endofprompt|>";
  EXPECT_EQ(_token_count(text), 19U);
  // A repeated call must give the same count as the first.
  EXPECT_EQ(_token_count(text), 19U);
  EXPECT_EQ(_token_count("caf\xC3\xA9"), encoding_for_model("gpt-4o-mini").count("caf\xC3\xA9"));
}

}  // namespace
}  // namespace qsa::tokenizer
