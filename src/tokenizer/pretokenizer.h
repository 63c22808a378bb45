#pragma once

// Splits text into the pieces that BPE merges, with the o200k_base pattern. A hand-written
// scanner handles ASCII stretches; the PCRE2 pattern decides every piece that touches other
// characters, so both give the same pieces.

#include <cstddef>
#include <string_view>

namespace qsa::tokenizer {

class Pretokenizer {
 public:
  // Receives each piece in order; `context` is the pointer given to split().
  using Sink = void (*)(void* context, std::string_view piece);

  // Compiles the pattern (with JIT where available). Throws RuntimeError if PCRE2 refuses it.
  Pretokenizer();
  ~Pretokenizer();
  Pretokenizer(const Pretokenizer&) = delete;
  Pretokenizer& operator=(const Pretokenizer&) = delete;

  // Calls sink(context, piece) for each piece of `text`, which must be valid UTF-8. With
  // `pattern_only` every piece comes from PCRE2 (the reference behaviour for tests). Throws
  // RuntimeError if PCRE2 fails to match. Thread-safe.
  void split(std::string_view text, Sink sink, void* context, bool pattern_only = false) const;

 private:
  struct Compiled;
  Compiled* compiled_;
};

}  // namespace qsa::tokenizer
