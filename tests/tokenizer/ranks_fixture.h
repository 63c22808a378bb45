#pragma once

// Small `.tiktoken` ranks files for tests: all 256 single bytes (rank = byte value) plus the
// given merges, written into a fresh temporary directory.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/base64.h"
#include "support/test_support.h"

namespace qsa::tokenizer::testing {

// The text of a ranks file: single bytes first, then `merges` with ranks 256, 257, ...
inline std::string ranks_text(const std::vector<std::string>& merges) {
  std::string text;
  for (int b = 0; b < 256; ++b) {
    text += base64::encode(std::string(1, static_cast<char>(b))) + " " + std::to_string(b) + "\n";
  }
  for (std::size_t i = 0; i < merges.size(); ++i) {
    text += base64::encode(merges[i]) + " " + std::to_string(256 + i) + "\n";
  }
  return text;
}

// A temporary directory removed with the object, into which ranks files are written.
class TempDir : public qsa::testing::TempDir {
 public:
  TempDir() : qsa::testing::TempDir("qsa-tokenizer-") {}

  std::filesystem::path write(const std::string& name, std::string_view contents) const {
    const auto file = path() / name;
    qsa::testing::write_file(file, contents);
    return file;
  }
};

}  // namespace qsa::tokenizer::testing
