#include "tokenizer/token_count.h"

#include "common/errors.h"
#include "tokenizer/encodings.h"

namespace qsa::tokenizer {

TokenCountMemo::TokenCountMemo(Counter counter, std::size_t capacity)
    : counter_(std::move(counter)), capacity_(capacity) {
  if (capacity_ == 0) throw InvalidArgument("tokenizer: memo capacity must be at least 1");
}

std::size_t TokenCountMemo::count(std::string_view text) {
  {
    std::lock_guard lock(mutex_);
    if (auto it = index_.find(text); it != index_.end()) {
      entries_.splice(entries_.begin(), entries_, it->second);
      return it->second->count;
    }
  }
  // Counting runs unlocked so that long texts do not serialise other callers; two callers that
  // miss on one text both count it, and the second finds the first one's entry.
  const std::size_t result = counter_(text);
  std::lock_guard lock(mutex_);
  if (auto it = index_.find(text); it != index_.end()) {
    entries_.splice(entries_.begin(), entries_, it->second);
    return it->second->count;
  }
  entries_.push_front(Entry{std::string(text), result});
  index_.emplace(entries_.front().text, entries_.begin());
  if (entries_.size() > capacity_) {
    index_.erase(entries_.back().text);
    entries_.pop_back();
  }
  return result;
}

std::size_t TokenCountMemo::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

std::size_t _token_count(std::string_view text) {
  static TokenCountMemo memo(
      [](std::string_view t) { return encoding_for_model("gpt-4o-mini").count(t); });
  return memo.count(text);
}

}  // namespace qsa::tokenizer
