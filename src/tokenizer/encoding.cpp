/*
 * Loads a ranks file into a RankTable and counts the tokens of a text. load reads the whole file,
 * optionally checks its SHA-256, and parses each "<base64> <rank>" line. It rejects malformed
 * lines and repeated tokens and needs all 256 single bytes to have a rank. count has the
 * pretokenizer split valid UTF-8 text, or a repaired copy of it, into pieces. It adds count_piece
 * over those pieces through a callback that gets its running total through a void* context.
 */
#include "tokenizer/encoding.h"

#include <openssl/evp.h>

#include <array>
#include <charconv>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "common/base64.h"
#include "common/errors.h"
#include "tokenizer/bpe.h"
#include "tokenizer/pretokenizer.h"
#include "tokenizer/rank_table.h"
#include "tokenizer/utf8.h"

namespace qsa::tokenizer {
namespace {

// The one-shot EVP_Digest, then two lower-case hex digits per byte, high nibble first. The result
// is compared exactly, so an expected value in upper case fails.
std::string sha256_hex(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
    throw RuntimeError("tokenizer: cannot compute SHA-256");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 0xf]);
  }
  return hex;
}

// `line` counts from 1, and blank lines are counted too.
[[noreturn]] void corrupt(const std::filesystem::path& file, std::size_t line,
                          const std::string& why) {
  throw RuntimeError("tokenizer: corrupt ranks file " + file.string() + " at line " +
                     std::to_string(line) + ": " + why);
}

// Passed to the split callback as a void*; `total` builds up the count over all pieces.
struct CountContext {
  const RankTable* ranks;
  std::size_t total;
};

void add_piece(void* context, std::string_view piece) {
  auto* c = static_cast<CountContext*>(context);
  c->total += count_piece(*c->ranks, piece);
}

}  // namespace

Encoding Encoding::load(const std::filesystem::path& ranks_file,
                        std::optional<std::string_view> expected_sha256) {
  std::ifstream in(ranks_file, std::ios::binary);
  if (!in) throw RuntimeError("tokenizer: cannot read ranks file " + ranks_file.string());
  // The whole file is read into one string; every line view points into it.
  const std::string contents{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // Reaching the end of the file is expected; only bad() marks a read error.
  if (in.bad()) throw RuntimeError("tokenizer: cannot read ranks file " + ranks_file.string());
  if (expected_sha256) {
    const std::string digest = sha256_hex(contents);
    if (digest != *expected_sha256) {
      throw RuntimeError("tokenizer: corrupt ranks file " + ranks_file.string() + ": SHA-256 is " +
                         digest + ", expected " + std::string(*expected_sha256));
    }
  }

  auto ranks = std::make_unique<RankTable>();
  std::array<bool, 256> single_bytes{};
  std::size_t line_number = 0;
  std::size_t start = 0;
  while (start < contents.size()) {
    // A last line with no newline ends at the end of the contents.
    std::size_t end = contents.find('\n', start);
    if (end == std::string::npos) end = contents.size();
    std::string_view line(contents.data() + start, end - start);
    start = end + 1;
    ++line_number;
    // Accepts CRLF line ends. Blank lines are skipped but still counted for error messages.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;

    // Splits at the first space only, so a second space stays in the rank text and makes it
    // invalid.
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos)
      corrupt(ranks_file, line_number, "expected \"<base64> <rank>\"");
    const std::string_view token = line.substr(0, space);
    // An empty token is reported as invalid base64 without decoding it.
    const auto bytes = token.empty() ? std::nullopt : base64::decode(token);
    if (!bytes) corrupt(ranks_file, line_number, "invalid base64");
    if (bytes->size() > 65535) corrupt(ranks_file, line_number, "token too long");
    const std::string_view rank_text = line.substr(space + 1);
    std::uint32_t rank = 0;
    const auto [ptr, ec] =
        std::from_chars(rank_text.data(), rank_text.data() + rank_text.size(), rank);
    // The whole rank text must be digits that fit in 32 bits ("12x" fails the ptr check), and it
    // must not be kNoRank, the value lookups return for no rank.
    if (ec != std::errc() || ptr != rank_text.data() + rank_text.size() || rank_text.empty() ||
        rank == RankTable::kNoRank) {
      corrupt(ranks_file, line_number, "invalid rank");
    }
    // insert returns false when the token bytes are already present.
    if (!ranks->insert(*bytes, rank)) corrupt(ranks_file, line_number, "repeated token");
    if (bytes->size() == 1) single_bytes[static_cast<unsigned char>((*bytes)[0])] = true;
  }
  // Every byte value from 0 to 255 must have a one-byte token; the error names the first byte that
  // has none.
  for (std::size_t b = 0; b < single_bytes.size(); ++b) {
    if (!single_bytes[b]) {
      throw RuntimeError("tokenizer: corrupt ranks file " + ranks_file.string() + ": byte " +
                         std::to_string(b) + " has no rank");
    }
  }
  return Encoding(std::move(ranks), std::make_unique<Pretokenizer>());
}

Encoding::Encoding(std::unique_ptr<RankTable> ranks, std::unique_ptr<Pretokenizer> pretokenizer)
    : ranks_(std::move(ranks)), pretokenizer_(std::move(pretokenizer)) {}
// Defined here, where RankTable and Pretokenizer are complete types, as the unique_ptr members
// need for their moves and destruction.
Encoding::Encoding(Encoding&&) noexcept = default;
Encoding& Encoding::operator=(Encoding&&) noexcept = default;
Encoding::~Encoding() = default;

std::size_t Encoding::count(std::string_view text) const {
  CountContext context{ranks_.get(), 0};
  // When the valid prefix is the whole text, it is split in place; otherwise a repaired copy is
  // split.
  if (valid_utf8_prefix(text) == text.size()) {
    pretokenizer_->split(text, &add_piece, &context);
  } else {
    const std::string repaired = repair_utf8(text);
    pretokenizer_->split(repaired, &add_piece, &context);
  }
  return context.total;
}

std::size_t Encoding::rank_count() const { return ranks_->size(); }

}  // namespace qsa::tokenizer
