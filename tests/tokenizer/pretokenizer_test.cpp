/*
 * Tests the tokenizer's building blocks apart from the full encoding: pretokenizer splitting,
 * byte-pair merging of a single piece, and UTF-8 repair. Splitting is checked against fixed
 * expected pieces and then the ASCII scanner path (pattern_only false) is compared with the
 * pattern-only path on random text, test files and very long runs. BPE counting uses an in-memory
 * rank table with the same byte-then-merges ranks as the fixture files, and the heap and scan
 * merge methods must agree with each other. UTF-8 cases check that each maximal invalid subpart
 * becomes one U+FFFD.
 */
#include "tokenizer/pretokenizer.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "tokenizer/bpe.h"
#include "tokenizer/rank_table.h"
#include "tokenizer/utf8.h"

namespace qsa::tokenizer {
namespace {

// Collects the pieces into a vector; the callback takes a plain function with a void* context, so
// the captureless lambda casts the context back to the vector.
std::vector<std::string> split(const Pretokenizer& pretokenizer, std::string_view text,
                               bool pattern_only) {
  std::vector<std::string> pieces;
  pretokenizer.split(
      text,
      [](void* context, std::string_view piece) {
        static_cast<std::vector<std::string>*>(context)->emplace_back(piece);
      },
      &pieces, pattern_only);
  return pieces;
}

TEST(Pretokenizer, SplitsLikeTheReferencePattern) {
  const Pretokenizer pretokenizer;
  struct Case {
    std::string text;
    std::vector<std::string> pieces;
  };
  // Digits split into groups of at most three; a white-space run before a word leaves its last
  // space to join the word, and a run ending in a newline stays one piece.
  const Case cases[] = {
      {"SELECT a.b_c FROM t1;", {"SELECT", " a", ".b", "_c", " FROM", " t", "1", ";"}},
      {"don't WE'LL x's", {"don't", " WE'LL", " x's"}},
      {"HTTPServer getHTTPResponse", {"HTTPServer", " get", "HTTPResponse"}},
      {"1234567 x", {"123", "456", "7", " x"}},
      {"a  \n\n  b", {"a", "  \n\n", " ", " b"}},
      {"x   ", {"x", "   "}},
      {"x   1", {"x", "  ", " ", "1"}},
      {"a/\n/b", {"a", "/\n/", "b"}},
      {" ++\r\n", {" ++\r\n"}},
      {"\tfoo\nbar", {"\tfoo", "\n", "bar"}},
      {"caf\xC3\xA9 na\xC3\xAFve", {"caf\xC3\xA9", " na\xC3\xAFve"}},
      {"it'\xC5\xBF", {"it'\xC5\xBF"}},  // 's matches the long s (U+017F) without case
      {"1\xE1\xA0\x8E's", {"1", "\xE1\xA0\x8E'", "s"}},  // U+180E is not white space
  };
  for (const Case& c : cases) {
    // Both modes must give the same expected pieces, so the scanner and the pattern are each
    // checked against the reference split.
    EXPECT_EQ(split(pretokenizer, c.text, true), c.pieces) << c.text;
    EXPECT_EQ(split(pretokenizer, c.text, false), c.pieces) << c.text;
  }
}

// The ASCII scanner must give exactly the pattern's pieces, also where ASCII meets other text.
TEST(Pretokenizer, ScannerAgreesWithPatternOnRandomText) {
  const Pretokenizer pretokenizer;
  // clang-format off
  const std::vector<std::string> atoms = {
      "a", "b", "Z", "Q", "s", "S", "t", "l", "L", "e", "d", "m", "r", "v", "'", "'",
      "0", "7", " ", " ", "  ", "\n", "\r", "\r\n", "\t", "\v", "\f", "/", ".", "(", ";", "_",
      "-", "\x01", "\x7f", "\xC3\xA9", "\xC3\x89", "\xC2\xA0", "\xE3\x80\x80", "\xE2\x80\xA8",
      "\xE1\xA0\x8E", "\xC5\xBF", "\xCC\x81", "\xD9\xA3", "\xC2\xB2", "\xE4\xB8\xAD",
      "\xF0\x9F\x98\x80", "\xE2\x80\x99", "\xC2\x85", "\xC7\x85"};
  // clang-format on
  std::mt19937 random(12345);
  // 3000 rounds of up to 39 atoms; the first 35 atoms are all ASCII, so on two rounds in three the
  // text is ASCII unless an extra atom is appended.
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int length = static_cast<int>(random() % 40);
    // Some rounds are mostly ASCII so that long ASCII stretches meet the odd character.
    const std::size_t limit = round % 3 == 0 ? atoms.size() : 35;
    for (int i = 0; i < length; ++i) text += atoms[random() % limit];
    // Every fifth round appends one atom from the full list, which may put non-ASCII text right
    // after an ASCII stretch.
    if (round % 5 == 0) text += atoms[random() % atoms.size()];
    // ASSERT stops at the first mismatch; the JSON dump escapes control and non-ASCII bytes so the
    // failing text prints readably.
    ASSERT_EQ(split(pretokenizer, text, false), split(pretokenizer, text, true))
        << nlohmann::json(text).dump();
  }
}

TEST(Pretokenizer, ScannerAgreesWithPatternOnTestFiles) {
  const Pretokenizer pretokenizer;
  // Whole files mix long ASCII stretches with other text, line endings and, going by its name, a
  // byte-order mark in bom_crlf.sql.
  for (const char* name : {"sql_10k.sql", "mixed_unicode.txt", "bom_crlf.sql"}) {
    const std::string text =
        qsa::testing::read_file(std::string(QSA_TEST_DATA_DIR "/tokenizer/files/") + name);
    ASSERT_FALSE(text.empty()) << name;
    EXPECT_EQ(split(pretokenizer, text, false), split(pretokenizer, text, true)) << name;
  }
}

// Long ASCII runs that end in other text make the scanner hand a whole run to PCRE2.
TEST(Pretokenizer, ScannerAgreesWithPatternOnLongRunsBeforeOtherText) {
  const Pretokenizer pretokenizer;
  for (const char c : {' ', '\n', 'a', 'A', '+', '1', '\t'}) {
    for (const char* tail : {"\xC3\xA9", "\xC2\xA0x", "\xE2\x80\xA8", "'\xC5\xBF"}) {
      // 100,000 copies of the character, then the tail, then 100 more copies, so the long run
      // meets the tail before the text ends.
      const std::string text = std::string(100'000, c) + tail + std::string(100, c);
      EXPECT_EQ(split(pretokenizer, text, false), split(pretokenizer, text, true))
          << int(c) << " " << tail;
    }
  }
}

// Ranks are byte value for each single byte and 256 upward for the merges in order, like
// ranks_text but built without a file.
RankTable small_ranks(const std::vector<std::string>& merges) {
  RankTable ranks;
  for (int b = 0; b < 256; ++b) ranks.insert(std::string(1, static_cast<char>(b)), b);
  for (std::size_t i = 0; i < merges.size(); ++i) {
    ranks.insert(merges[i], static_cast<std::uint32_t>(256 + i));
  }
  return ranks;
}

TEST(Bpe, MergesLowestRankFirstAndLeftmostOnTies) {
  // "ab" outranks "bc": "abc" -> "ab" "c"; "aaa" with "aa" -> "aa" "a" (leftmost first).
  const RankTable ranks = small_ranks({"ab", "bc", "aa", "bcd", "aaaa"});
  struct Case {
    const char* piece;
    std::size_t count;
  };
  // Traces: "abcd" merges "ab" first, leaving "c" and "d" with no merge, so 3; "aaaaa" becomes
  // "aa" "aa" "a", then "aaaa" "a", so 2; "bcd" becomes "bc" "d" then "bcd", so 1.
  for (const Case c : {Case{"abc", 2}, Case{"bcd", 1}, Case{"abcd", 3}, Case{"aaa", 2},
                       Case{"aaaa", 1}, Case{"aaaaa", 2}, Case{"xyz", 3}, Case{"", 0}}) {
    EXPECT_EQ(count_piece(ranks, c.piece), c.count) << c.piece;
    // The default, scan and heap methods must each give every count.
    EXPECT_EQ(count_piece_by_scan(ranks, c.piece), c.count) << c.piece;
    EXPECT_EQ(count_piece_by_heap(ranks, c.piece), c.count) << c.piece;
  }
}

TEST(Bpe, HeapAndScanAgreeOnRandomPieces) {
  const RankTable ranks = small_ranks({"ab",   "ba",   "aa",   "bb",    "abc",    "cab",     "aab",
                                       "bba",  "abab", "ca",   "ac",    "cc",     "ccc",     "abca",
                                       "bcab", "aaaa", "babb", "cabab", "ababab", "bbbbbbbb"});
  std::mt19937 random(777);
  for (int round = 0; round < 2000; ++round) {
    std::string piece;
    // Pieces are 1 to 40 bytes, or up to 400 on every tenth round to stress longer merges.
    const int length = 1 + static_cast<int>(random() % (round % 10 == 0 ? 400 : 40));
    // Drawing from "abcab" makes a and b twice as likely as c, so the many a/b merges apply often.
    for (int i = 0; i < length; ++i) piece += "abcab"[random() % 5];
    ASSERT_EQ(count_piece_by_heap(ranks, piece), count_piece_by_scan(ranks, piece)) << piece;
  }
}

TEST(Utf8, ReplacesEachMaximalInvalidSubpart) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string in;
    std::string out;
  };
  // E0 needs A0 to BF next and ED forbids A0 up (surrogates), so those leads begin no valid prefix
  // and each byte is its own subpart; F4 90 is above U+10FFFF, likewise one per byte.
  const Case cases[] = {
      {"plain", "plain"},
      {"\xC3\xA9\xF0\x9F\x98\x80", "\xC3\xA9\xF0\x9F\x98\x80"},
      {"a\xFF"
       "b",
       "a" + fffd + "b"},
      {"\xE2\x82", fffd},
      {"\xE2\x82z", fffd + "z"},
      {"\xF0\x9F\x98", fffd},
      {"\xC0\xAF", fffd + fffd},
      {"\xE0\x80\xAF", fffd + fffd + fffd},
      {"\xED\xA0\x80", fffd + fffd + fffd},
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
      {"\x80\xBF", fffd + fffd},
      {"\xF0\x9F\x98\x80\xF0\x9F", "\xF0\x9F\x98\x80" + fffd},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(repair_utf8(c.in), c.out) << nlohmann::json(c.out).dump();
    // The valid prefix covers the whole input exactly when repair leaves it unchanged.
    EXPECT_EQ(valid_utf8_prefix(c.in) == c.in.size(), c.in == c.out);
  }
}

}  // namespace
}  // namespace qsa::tokenizer
