#include "tokenizer/pretokenizer.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/errors.h"

namespace qsa::tokenizer {
namespace {

// The o200k_base split pattern, with `\s` written out as the Unicode White_Space class: PCRE2's
// own `\s` also matches U+180E, which the reference engine does not treat as a space.
std::string split_pattern() {
  const std::string space =
      "\\t\\n\\x{0B}\\f\\r \\x{85}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}"
      "\\x{205F}\\x{3000}";
  const std::string contraction = "(?i:'s|'t|'re|'ve|'m|'ll|'d)?";
  const std::string upper = "[\\p{Lu}\\p{Lt}\\p{Lm}\\p{Lo}\\p{M}]";
  const std::string lower = "[\\p{Ll}\\p{Lm}\\p{Lo}\\p{M}]";
  const std::string prefix = "[^\\r\\n\\p{L}\\p{N}]?";
  const std::string alternatives[] = {
      prefix + upper + "*" + lower + "+" + contraction,
      prefix + upper + "+" + lower + "*" + contraction,
      "\\p{N}{1,3}",
      " ?[^" + space + "\\p{L}\\p{N}]+[\\r\\n/]*",
      "[" + space + "]*[\\r\\n]+",
      "[" + space + "]+(?![^" + space + "])",
      "[" + space + "]+",
  };
  std::string pattern;
  for (const std::string& alternative : alternatives) {
    if (!pattern.empty()) pattern += '|';
    pattern += alternative;
  }
  return pattern;
}

enum Class : std::uint8_t { kOther, kUpper, kLower, kDigit, kSpace, kNewline, kBlank, kHigh };

constexpr std::array<std::uint8_t, 256> make_classes() {
  std::array<std::uint8_t, 256> classes{};
  for (int c = 0; c < 256; ++c) {
    std::uint8_t k = kOther;
    if (c >= 0x80) {
      k = kHigh;
    } else if (c >= 'A' && c <= 'Z') {
      k = kUpper;
    } else if (c >= 'a' && c <= 'z') {
      k = kLower;
    } else if (c >= '0' && c <= '9') {
      k = kDigit;
    } else if (c == ' ') {
      k = kSpace;
    } else if (c == '\r' || c == '\n') {
      k = kNewline;
    } else if (c == '\t' || c == '\v' || c == '\f') {
      k = kBlank;
    }
    classes[c] = k;
  }
  return classes;
}
constexpr std::array<std::uint8_t, 256> kClasses = make_classes();

bool is_letter(std::uint8_t k) { return k == kUpper || k == kLower; }
bool is_space(std::uint8_t k) { return k == kSpace || k == kNewline || k == kBlank; }

// Where the pattern's match at `p` ends, decided from ASCII alone; a `bail` result means a
// non-ASCII byte at `bail_at` could change the answer, so PCRE2 must decide this piece.
struct ScanResult {
  std::size_t end = 0;
  bool bail = false;
  std::size_t bail_at = 0;
};

class AsciiScanner {
 public:
  explicit AsciiScanner(std::string_view text)
      : s_(reinterpret_cast<const std::uint8_t*>(text.data())), n_(text.size()) {}

  ScanResult match_at(std::size_t p) const {
    const std::uint8_t c0 = cls(p);
    if (c0 == kHigh) return bail(p);
    // Letters, optionally after one prefix character that is not a newline, letter or digit.
    if (is_letter(c0)) return letters(p);
    if (c0 != kNewline && c0 != kDigit && p + 1 < n_) {
      const std::uint8_t c1 = cls(p + 1);
      if (c1 == kHigh) return bail(p + 1);
      if (is_letter(c1)) return letters(p + 1);
    }
    if (c0 == kDigit) {
      std::size_t d = p + 1;
      while (d < n_ && d - p < 3 && cls(d) == kDigit) ++d;
      if (d < n_ && d - p < 3 && cls(d) == kHigh) return bail(d);
      return done(d);
    }
    // Optional space, then a run of other characters, then newlines and slashes.
    const std::size_t a = c0 == kSpace ? p + 1 : p;
    if (a < n_ && cls(a) == kHigh) return bail(a);
    if (a < n_ && cls(a) == kOther) {
      std::size_t e = a + 1;
      while (e < n_ && cls(e) == kOther) ++e;
      if (e < n_ && cls(e) == kHigh) return bail(e);
      while (e < n_ && (s_[e] == '\r' || s_[e] == '\n' || s_[e] == '/')) ++e;
      return done(e);
    }
    // Only white space is left at p.
    std::size_t w = p;
    std::size_t last_newline = n_;
    while (w < n_ && is_space(cls(w))) {
      if (cls(w) == kNewline) last_newline = w;
      ++w;
    }
    if (w < n_ && cls(w) == kHigh) return bail(w);
    if (last_newline != n_) return done(last_newline + 1);
    if (w == n_) return done(w);
    if (w - p >= 2) return done(w - 1);
    return done(p + 1);
  }

 private:
  std::uint8_t cls(std::size_t i) const { return kClasses[s_[i]]; }
  static ScanResult done(std::size_t end) { return {end, false, 0}; }
  static ScanResult bail(std::size_t at) { return {0, true, at}; }

  // Upper-case run then lower-case run (either may be empty but not both), then a contraction.
  ScanResult letters(std::size_t q) const {
    std::size_t r = q;
    while (r < n_ && cls(r) == kUpper) ++r;
    if (r < n_ && cls(r) == kHigh) return bail(r);
    while (r < n_ && cls(r) == kLower) ++r;
    if (r < n_ && cls(r) == kHigh) return bail(r);
    return contraction(r);
  }

  ScanResult contraction(std::size_t t) const {
    if (t + 1 >= n_ || s_[t] != '\'') return done(t);
    const std::uint8_t c = s_[t + 1];
    if (c >= 0x80) return bail(t + 1);
    const int lower = c | 0x20;
    if (lower == 's' || lower == 't' || lower == 'm' || lower == 'd') return done(t + 2);
    if (lower != 'r' && lower != 'v' && lower != 'l') return done(t);
    if (t + 2 >= n_) return done(t);
    const std::uint8_t c2 = s_[t + 2];
    if (c2 >= 0x80) return bail(t + 2);
    const int expected = lower == 'l' ? int{'l'} : int{'e'};
    return (c2 | 0x20) == expected ? done(t + 3) : done(t);
  }

  const std::uint8_t* s_;
  std::size_t n_;
};

}  // namespace

struct Pretokenizer::Compiled {
  pcre2_code* code = nullptr;
  bool jit = false;
};

Pretokenizer::Pretokenizer() : compiled_(new Compiled) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  const std::string pattern = split_pattern();
  compiled_->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                  PCRE2_UTF | PCRE2_UCP, &error, &offset, nullptr);
  if (compiled_->code == nullptr) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(error, message, sizeof message);
    delete compiled_;
    throw RuntimeError(std::string("tokenizer: cannot compile the split pattern: ") +
                       reinterpret_cast<const char*>(message));
  }
  compiled_->jit = pcre2_jit_compile(compiled_->code, PCRE2_JIT_COMPLETE) == 0;
}

Pretokenizer::~Pretokenizer() {
  pcre2_code_free(compiled_->code);
  delete compiled_;
}

namespace {

// Per-call PCRE2 state, made only when a piece needs the pattern.
class Matcher {
 public:
  Matcher(const pcre2_code* code, bool jit) : code_(code), jit_(jit) {}
  ~Matcher() {
    pcre2_match_data_free(data_);
    pcre2_match_context_free(context_);
    pcre2_jit_stack_free(stack_);
  }
  Matcher(const Matcher&) = delete;
  Matcher& operator=(const Matcher&) = delete;

  // End of the pattern's match that starts at `p`.
  std::size_t match_at(std::string_view text, std::size_t p) {
    if (data_ == nullptr) data_ = pcre2_match_data_create_from_pattern(code_, nullptr);
    if (data_ == nullptr) throw RuntimeError("tokenizer: out of memory for pattern matching");
    int rc = run(text, p);
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT && jit_ && stack_ == nullptr) {
      // The default JIT stack is small; very long runs of one class may need more.
      stack_ =
          pcre2_jit_stack_create(std::size_t{64} * 1024, std::size_t{512} * 1024 * 1024, nullptr);
      context_ = pcre2_match_context_create(nullptr);
      if (stack_ == nullptr || context_ == nullptr) {
        throw RuntimeError("tokenizer: out of memory for pattern matching");
      }
      pcre2_jit_stack_assign(context_, nullptr, stack_);
      rc = run(text, p);
    }
    if (rc < 0) {
      PCRE2_UCHAR message[256];
      pcre2_get_error_message(rc, message, sizeof message);
      throw RuntimeError(std::string("tokenizer: pattern matching failed: ") +
                         reinterpret_cast<const char*>(message));
    }
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data_);
    // The pattern matches every character and never the empty string, so pieces tile the text.
    qsa_assert(ovector[0] == p && ovector[1] > p, "tokenizer: split pattern left a gap");
    return ovector[1];
  }

 private:
  int run(std::string_view text, std::size_t p) {
    return pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), p,
                       PCRE2_NO_UTF_CHECK, data_, context_);
  }

  const pcre2_code* code_;
  bool jit_;
  pcre2_match_data* data_ = nullptr;
  pcre2_match_context* context_ = nullptr;
  pcre2_jit_stack* stack_ = nullptr;
};

}  // namespace

void Pretokenizer::split(std::string_view text, Sink sink, void* context, bool pattern_only) const {
  Matcher matcher(compiled_->code, compiled_->jit);
  const AsciiScanner scanner(text);
  // Pieces that start before `pattern_until` go to PCRE2, so a stretch the scanner gave up on
  // is not scanned again piece after piece.
  std::size_t pattern_until = pattern_only ? text.size() : 0;
  std::size_t p = 0;
  while (p < text.size()) {
    std::size_t end = 0;
    if (p >= pattern_until) {
      const ScanResult scan = scanner.match_at(p);
      if (!scan.bail) {
        end = scan.end;
      } else {
        pattern_until = scan.bail_at + 1;
      }
    }
    if (end == 0) end = matcher.match_at(text, p);
    sink(context, text.substr(p, end - p));
    p = end;
  }
}

}  // namespace qsa::tokenizer
