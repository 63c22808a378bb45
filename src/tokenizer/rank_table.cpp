/*
 * Maps token byte strings to ranks with a linear-probing hash table whose slots point into one
 * append-only arena. insert and find hash the bytes the same way, start at the hash's low bits and
 * compare a 16-bit tag from the high bits before any memcmp. grow doubles the slot array and
 * re-places each slot by rehashing its arena bytes, whose offsets never change.
 */
#include "tokenizer/rank_table.h"

#include <cstring>

namespace qsa::tokenizer {
namespace {

// The compiler's 128-bit unsigned integer, so fold_multiply keeps the full 64-by-64-bit product.
__extension__ typedef unsigned __int128 Wide;

constexpr std::uint64_t kSeed0 = 0xa0761d6478bd642fULL;
constexpr std::uint64_t kSeed1 = 0xe7037ed1a0b428dbULL;

// Xors the high and low halves of the full product, so the high bits of the multiplication are not
// thrown away.
std::uint64_t fold_multiply(std::uint64_t a, std::uint64_t b) {
  const Wide product = static_cast<Wide>(a) * b;
  return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

std::uint64_t load64(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

std::uint64_t load32(const char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Most tokens are short: up to 16 bytes are read as two overlapping words, with no loop.
std::uint64_t hash_bytes(const char* p, std::size_t n) {
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  std::uint64_t seed = kSeed0;
  // Lengths 4 to 16 read two words that overlap in the middle: for n = 10, a holds bytes 0 to 7
  // and b bytes 2 to 9. For n up to 3 the first, middle and last bytes are packed into a, and n =
  // 0 leaves both zero.
  if (n <= 16) {
    if (n >= 8) {
      a = load64(p);
      b = load64(p + n - 8);
    } else if (n >= 4) {
      a = load32(p);
      b = load32(p + n - 4);
    } else if (n > 0) {
      a = static_cast<std::uint64_t>(static_cast<unsigned char>(p[0])) << 16 |
          static_cast<std::uint64_t>(static_cast<unsigned char>(p[n >> 1])) << 8 |
          static_cast<unsigned char>(p[n - 1]);
    }
  } else {
    // Folds 16-byte blocks while more than 16 bytes follow the block start, then reads the last 16
    // bytes into a and b: for n = 40, blocks at 0 and 16 are folded and bytes 24 to 39 are read.
    for (std::size_t i = 0; i + 16 < n; i += 16) {
      seed = fold_multiply(load64(p + i) ^ kSeed1, load64(p + i + 8) ^ seed);
    }
    a = load64(p + n - 16);
    b = load64(p + n - 8);
  }
  // Mixing in n separates lengths whose reads coincide: "a" and "aaa" pack to the same a.
  return fold_multiply(kSeed1 ^ n, fold_multiply(a ^ kSeed1, b ^ seed));
}

}  // namespace

bool RankTable::insert(std::string_view bytes, std::uint32_t rank) {
  // Growing before the probe keeps at least half the slots empty, so every probe loop meets an
  // empty slot and ends; the first insert allocates 1024 slots and the 513th grows them to 2048.
  if ((size_ + 1) * 2 > slots_.size()) grow();
  const std::uint64_t h = hash_bytes(bytes.data(), bytes.size());
  const auto tag = static_cast<std::uint16_t>(h >> 48);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = h & mask;; i = (i + 1) & mask) {
    Slot& slot = slots_[i];
    // A length of 0 marks an empty slot, which is why empty byte strings cannot be stored.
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
      // A duplicate leaves the arena, the slot and size_ unchanged.
      return false;
    }
  }
}

std::uint32_t RankTable::find(std::string_view bytes) const {
  // Before the first insert there are no slots, and the mask would underflow.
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
  // Sizes stay powers of two so the mask replaces a modulo; no byte comparisons are needed because
  // the old slots already hold distinct tokens.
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
