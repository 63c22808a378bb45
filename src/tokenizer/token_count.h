#pragma once

// Token counts memoised for the process: the 100 most recently used texts.

#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qsa::tokenizer {

// A thread-safe LRU memo of token counts keyed by the whole text.
class TokenCountMemo {
 public:
  using Counter = std::function<std::size_t(std::string_view)>;
  static constexpr std::size_t kCapacity = 100;

  // `counter` computes a count on a miss. Throws InvalidArgument when `capacity` is 0.
  explicit TokenCountMemo(Counter counter, std::size_t capacity = kCapacity);

  // The count of `text`. A memoised text returns its stored count without calling the counter
  // and becomes the most recently used; otherwise the counter's result is stored, dropping the
  // least recently used entry beyond the capacity. A counter failure propagates and stores
  // nothing.
  std::size_t count(std::string_view text);

  // Number of texts held.
  std::size_t size() const;

 private:
  struct Entry {
    std::string text;
    std::size_t count;
  };

  Counter counter_;
  std::size_t capacity_;
  mutable std::mutex mutex_;
  std::list<Entry> entries_;  // most recently used first
  std::unordered_map<std::string_view, std::list<Entry>::iterator> index_;  // keys view entries_
};

// The number of tokens of `text` in the encoding of gpt-4o-mini, through the process-wide memo.
// Throws what encoding_for_model("gpt-4o-mini") throws when the ranks cannot be loaded.
std::size_t _token_count(std::string_view text);

}  // namespace qsa::tokenizer
