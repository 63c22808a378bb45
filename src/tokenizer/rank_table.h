#pragma once

// Token bytes -> merge rank, as an open-addressing table over one byte arena.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qsa::tokenizer {

class RankTable {
 public:
  static constexpr std::uint32_t kNoRank = UINT32_MAX;

  // Adds a token; false (and no change) when its bytes are already present. Bytes must be
  // non-empty and at most 65535 long.
  bool insert(std::string_view bytes, std::uint32_t rank);

  // The rank of `bytes`, or kNoRank.
  std::uint32_t find(std::string_view bytes) const;

  // Number of tokens held.
  std::size_t size() const { return size_; }

 private:
  struct Slot {
    std::uint32_t offset = 0;
    std::uint32_t rank = 0;
    std::uint16_t length = 0;  // 0 marks an empty slot
    std::uint16_t tag = 0;
  };

  void grow();

  std::string arena_;
  std::vector<Slot> slots_;
  std::size_t size_ = 0;
};

}  // namespace qsa::tokenizer
