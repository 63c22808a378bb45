#include "tokenizer/rank_table.h"

#include <cstring>

namespace qsa::tokenizer {
namespace {

std::uint64_t mix(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

std::uint64_t hash_bytes(const char* data, std::size_t n) {
  std::uint64_t h = 0x9e3779b97f4a7c15ULL ^ (n * 0x100000001b3ULL);
  while (n >= 8) {
    std::uint64_t word;
    std::memcpy(&word, data, 8);
    h = (h ^ word) * 0x87c37b91114253d5ULL;
    h ^= h >> 29;
    data += 8;
    n -= 8;
  }
  if (n > 0) {
    std::uint64_t word = 0;
    std::memcpy(&word, data, n);
    h = (h ^ word) * 0x87c37b91114253d5ULL;
  }
  return mix(h);
}

}  // namespace

bool RankTable::insert(std::string_view bytes, std::uint32_t rank) {
  if ((size_ + 1) * 2 > slots_.size()) grow();
  const std::uint64_t h = hash_bytes(bytes.data(), bytes.size());
  const auto tag = static_cast<std::uint16_t>(h >> 48);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = h & mask;; i = (i + 1) & mask) {
    Slot& slot = slots_[i];
    if (slot.length == 0) {
      slot.offset = static_cast<std::uint32_t>(arena_.size());
      slot.length = static_cast<std::uint16_t>(bytes.size());
      slot.tag = tag;
      slot.rank = rank;
      arena_.append(bytes);
      ++size_;
      return true;
    }
    if (slot.tag == tag && slot.length == bytes.size() &&
        std::memcmp(arena_.data() + slot.offset, bytes.data(), bytes.size()) == 0) {
      return false;
    }
  }
}

std::uint32_t RankTable::find(std::string_view bytes) const {
  if (slots_.empty()) return kNoRank;
  const std::uint64_t h = hash_bytes(bytes.data(), bytes.size());
  const auto tag = static_cast<std::uint16_t>(h >> 48);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = h & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.length == 0) return kNoRank;
    if (slot.tag == tag && slot.length == bytes.size() &&
        std::memcmp(arena_.data() + slot.offset, bytes.data(), bytes.size()) == 0) {
      return slot.rank;
    }
  }
}

void RankTable::grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.length == 0) continue;
    const std::uint64_t h = hash_bytes(arena_.data() + slot.offset, slot.length);
    std::size_t i = h & mask;
    while (slots_[i].length != 0) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

}  // namespace qsa::tokenizer
