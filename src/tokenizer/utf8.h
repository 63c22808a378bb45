#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qsa::tokenizer {

// Length of the longest valid UTF-8 prefix of `text` (== text.size() when all of it is valid).
// Surrogates, overlong forms and code points above U+10FFFF are invalid.
std::size_t valid_utf8_prefix(std::string_view text);

// `text` with each maximal invalid subpart replaced by U+FFFD, as a WHATWG UTF-8 decoder does.
std::string repair_utf8(std::string_view text);

}  // namespace qsa::tokenizer
