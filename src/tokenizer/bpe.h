#pragma once

// Byte-pair merging of one pre-tokenised piece: start from single bytes and keep merging the
// adjacent pair whose concatenation has the lowest rank (leftmost on a tie) until no
// concatenation is a token. Only the number of resulting tokens is computed.

#include <cstddef>
#include <string_view>

#include "tokenizer/rank_table.h"

namespace qsa::tokenizer {

// Token count of a non-empty piece; picks the cheapest exact method for its length.
std::size_t count_piece(const RankTable& ranks, std::string_view piece);

// The same count by rescanning all pairs after each merge: O(n^2), cheap for short pieces.
std::size_t count_piece_by_scan(const RankTable& ranks, std::string_view piece);

// The same count with a priority queue of pairs: O(n log n), for long pieces.
std::size_t count_piece_by_heap(const RankTable& ranks, std::string_view piece);

}  // namespace qsa::tokenizer
