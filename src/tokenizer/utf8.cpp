/*
 * Validates and repairs UTF-8 with one decoder, sequence_at, which checks the lead byte and the
 * allowed range of each continuation byte. valid_utf8_prefix stops at the first failing sequence,
 * while repair_utf8 writes one U+FFFD for each failing subpart and resumes right after it.
 */
#include "tokenizer/utf8.h"

#include <cstdint>

namespace qsa::tokenizer {
namespace {

// Length of the valid sequence at text[i], or 0 with `*subpart` set to the length of the
// maximal invalid subpart there (at least 1).
std::size_t sequence_at(std::string_view text, std::size_t i, std::size_t* subpart) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
  const std::uint8_t lead = byte(i);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  // Narrowed second-byte ranges reject overlong forms (after E0 and F0), surrogates (after ED) and
  // values above U+10FFFF (after F4); C0, C1 and F5 to FF never lead a sequence.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    *subpart = 1;
    return 0;
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (i + k >= text.size() || byte(i + k) < low || byte(i + k) > high) {
      *subpart = k;
      return 0;
    }
    low = 0x80;
    high = 0xBF;
  }
  return length;
}

}  // namespace

std::size_t valid_utf8_prefix(std::string_view text) {
  std::size_t i = 0;
  std::size_t subpart = 0;
  while (i < text.size()) {
    // ASCII bytes are stepped over without calling sequence_at.
    if (static_cast<std::uint8_t>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t length = sequence_at(text, i, &subpart);
    if (length == 0) return i;
    i += length;
  }
  return i;
}

std::string repair_utf8(std::string_view text) {
  std::string out;
  // Each replaced byte can grow from one byte to three, so the output may exceed the input's size.
  out.reserve(text.size() + 16);
  std::size_t i = 0;
  std::size_t subpart = 0;
  while (i < text.size()) {
    const std::size_t length = sequence_at(text, i, &subpart);
    if (length > 0) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      out.append("\xEF\xBF\xBD");
      i += subpart;
    }
  }
  return out;
}

}  // namespace qsa::tokenizer
