/*
 * Counts the BPE tokens of one piece. count_piece takes pieces of at most one byte, and pieces
 * that are already one token, directly. Otherwise it uses a rescanning method up to kScanLimit
 * bytes and a priority queue above that. Both methods keep the boundaries of the current parts and
 * the rank of each adjacent pair joined. They merge the lowest rank, leftmost on a tie, and then
 * recompute only the two pairs that touch the merged part. The count is the number of parts left
 * when no pair is a token.
 */
#include "tokenizer/bpe.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <queue>
#include <vector>

namespace qsa::tokenizer {
namespace {

// Also sets the size of the stack arrays used by count_piece_by_scan.
constexpr std::size_t kScanLimit = 128;
constexpr std::uint32_t kNone = RankTable::kNoRank;

// The scan method over `starts` (the current part boundaries, starts[parts] == piece size).
std::size_t scan_merge(const RankTable& ranks, std::string_view piece, std::uint32_t* starts,
                       std::uint32_t* pair_ranks, std::size_t parts) {
  // Rank of part i joined with part i+1, the bytes starts[i] to starts[i+2]. When part i is the
  // last one there is no pair, and the result is kNone.
  auto pair_rank = [&](std::size_t i) {
    if (i + 2 > parts) return kNone;
    return ranks.find(piece.substr(starts[i], starts[i + 2] - starts[i]));
  };
  for (std::size_t i = 0; i + 1 < parts; ++i) pair_ranks[i] = pair_rank(i);
  while (parts > 1) {
    std::uint32_t best = kNone;
    std::size_t at = 0;
    for (std::size_t i = 0; i + 1 < parts; ++i) {
      // A strict < keeps the first index among equal ranks, so ties merge the leftmost pair.
      if (pair_ranks[i] < best) {
        best = pair_ranks[i];
        at = i;
      }
    }
    if (best == kNone) break;
    // Removes boundary at+1 and moves the tail left, including the end boundary starts[parts].
    // Starts {0,1,2,3} with at = 0 become {0,2,3}, and parts goes from 3 to 2.
    std::copy(starts + at + 2, starts + parts + 1, starts + at + 1);
    --parts;
    // Pairs to the right of the merge move one slot left. The merged part's pairs with its right
    // and left neighbours now cover different bytes, so they are computed again.
    for (std::size_t k = at + 1; k + 1 < parts; ++k) pair_ranks[k] = pair_ranks[k + 1];
    pair_ranks[at] = pair_rank(at);
    if (at > 0) pair_ranks[at - 1] = pair_rank(at - 1);
  }
  return parts;
}

}  // namespace

std::size_t count_piece(const RankTable& ranks, std::string_view piece) {
  // A 0-byte piece gives 0 tokens and a 1-byte piece gives 1.
  if (piece.size() <= 1) return piece.size();
  if (ranks.find(piece) != kNone) return 1;
  if (piece.size() <= kScanLimit) return count_piece_by_scan(ranks, piece);
  return count_piece_by_heap(ranks, piece);
}

std::size_t count_piece_by_scan(const RankTable& ranks, std::string_view piece) {
  const std::size_t n = piece.size();
  if (n <= kScanLimit) {
    std::uint32_t starts[kScanLimit + 1];
    std::uint32_t pair_ranks[kScanLimit];
    for (std::size_t i = 0; i <= n; ++i) starts[i] = static_cast<std::uint32_t>(i);
    return scan_merge(ranks, piece, starts, pair_ranks, n);
  }
  // Reached only when this function is called directly with a piece longer than the stack arrays.
  std::vector<std::uint32_t> starts(n + 1);
  std::vector<std::uint32_t> pair_ranks(n);
  for (std::size_t i = 0; i <= n; ++i) starts[i] = static_cast<std::uint32_t>(i);
  return scan_merge(ranks, piece, starts.data(), pair_ranks.data(), n);
}

std::size_t count_piece_by_heap(const RankTable& ranks, std::string_view piece) {
  const std::size_t n = piece.size();
  if (n <= 1) return n;
  // `none` equals n, which no part start can reach, so it is the list end. As next[j] it is also
  // the piece's end offset, so pair_rank's substr is correct for the last part.
  const auto none = static_cast<std::uint32_t>(n);
  // Parts are identified by their start offset; `none` ends the list both ways. A pair's bytes
  // only ever grow and one byte string has one rank, so a queued (rank, start) entry is current
  // exactly when pair_ranks[start] still equals its rank (a merged-away start holds kNone).
  std::vector<std::uint32_t> next(n);
  std::vector<std::uint32_t> prev(n);
  std::vector<std::uint32_t> pair_ranks(n, kNone);
  for (std::uint32_t i = 0; i < n; ++i) {
    // At first every byte is its own part.
    next[i] = i + 1;
    prev[i] = i == 0 ? none : i - 1;
  }
  auto pair_rank = [&](std::uint32_t i) {
    const std::uint32_t j = next[i];
    if (j == none) return kNone;
    return ranks.find(piece.substr(i, next[j] - i));
  };

  using Entry = std::uint64_t;  // rank << 32 | start: smallest rank first, then leftmost
  std::vector<Entry> initial;
  initial.reserve(n);
  for (std::uint32_t i = 0; i + 1 < n; ++i) {
    pair_ranks[i] = pair_rank(i);
    if (pair_ranks[i] != kNone) initial.push_back(static_cast<Entry>(pair_ranks[i]) << 32 | i);
  }
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue(std::greater<>{},
                                                                       std::move(initial));
  std::size_t parts = n;
  while (!queue.empty()) {
    const Entry top = queue.top();
    queue.pop();
    const auto i = static_cast<std::uint32_t>(top);
    if (pair_ranks[i] != static_cast<std::uint32_t>(top >> 32)) continue;
    const std::uint32_t j = next[i];
    // Part j joins part i and stops being a start; kNone makes its queued entries fail the check
    // above.
    pair_ranks[j] = kNone;
    next[i] = next[j];
    if (next[j] != none) prev[next[j]] = i;
    --parts;
    // Pairs starting at i and at prev[i] now cover new bytes, so they get new ranks and new queue
    // entries. Any older entries for them are skipped when popped.
    pair_ranks[i] = pair_rank(i);
    if (pair_ranks[i] != kNone) queue.push(static_cast<Entry>(pair_ranks[i]) << 32 | i);
    if (const std::uint32_t p = prev[i]; p != none) {
      pair_ranks[p] = pair_rank(p);
      if (pair_ranks[p] != kNone) queue.push(static_cast<Entry>(pair_ranks[p]) << 32 | p);
    }
  }
  return parts;
}

}  // namespace qsa::tokenizer
