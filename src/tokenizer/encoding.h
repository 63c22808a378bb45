#pragma once

// Byte-level BPE token counting with a `.tiktoken` ranks file and the o200k_base split pattern,
// the encoding of the model gpt-4o-mini.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

namespace qsa::tokenizer {

class RankTable;
class Pretokenizer;

// An immutable encoding: merge ranks plus the pre-tokenisation pattern. Safe to share between
// threads once loaded.
class Encoding {
 public:
  // Loads a ranks file ("<base64 of the token bytes> <rank>" per line). Throws RuntimeError
  // naming the file when it cannot be read, its SHA-256 (lower-case hex) differs from
  // `expected_sha256` when one is given, a line is malformed, a token repeats, or a single byte
  // has no rank.
  static Encoding load(const std::filesystem::path& ranks_file,
                       std::optional<std::string_view> expected_sha256 = std::nullopt);

  Encoding(Encoding&&) noexcept;
  Encoding& operator=(Encoding&&) noexcept;
  ~Encoding();

  // The number of tokens of `text`. Special-token texts such as "<|endoftext|>" count as
  // ordinary text; invalid UTF-8 counts as U+FFFD per maximal invalid subpart. Throws
  // RuntimeError only if the pattern engine fails.
  std::size_t count(std::string_view text) const;

  // The number of ranked tokens in the file.
  std::size_t rank_count() const;

 private:
  Encoding(std::unique_ptr<RankTable> ranks, std::unique_ptr<Pretokenizer> pretokenizer);

  std::unique_ptr<RankTable> ranks_;
  std::unique_ptr<Pretokenizer> pretokenizer_;
};

}  // namespace qsa::tokenizer
