// Prints "<file>\t<token count>" for each file named on the command line, counted in the
// encoding of gpt-4o-mini (o200k_base), then the counting throughput on stderr.

#include <chrono>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "tokenizer/encodings.h"

// No files gives status 2; the first unreadable file ends the run with status 1, after the lines
// for earlier files have been printed.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: token_count_files FILE...\n";
    return 2;
  }
  try {
    // The encoding is looked up once and reused for every file; a failing lookup lands in the
    // catch and exits 1.
    const qsa::tokenizer::Encoding& encoding = qsa::tokenizer::encoding_for_model("gpt-4o-mini");
    std::size_t bytes = 0;
    std::chrono::steady_clock::duration spent{};
    for (int i = 1; i < argc; ++i) {
      std::ifstream in(argv[i], std::ios::binary);
      if (!in) {
        std::cerr << "token_count_files: cannot read " << argv[i] << "\n";
        return 1;
      }
      // Binary mode keeps the bytes as they are on disk, so line endings count as written.
      const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      // Only the count is timed; reading the file is not.
      const auto start = std::chrono::steady_clock::now();
      const std::size_t count = encoding.count(text);
      spent += std::chrono::steady_clock::now() - start;
      bytes += text.size();
      std::cout << argv[i] << '\t' << count << '\n';
    }
    const double seconds = std::chrono::duration<double>(spent).count();
    std::fprintf(stderr, "%zu bytes in %.6f s: %.2f MB/s\n", bytes, seconds,
                 seconds > 0 ? static_cast<double>(bytes) / 1e6 / seconds : 0.0);
  } catch (const std::exception& e) {
    std::cerr << "token_count_files: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
