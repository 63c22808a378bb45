#pragma once

// Base64 in the standard alphabet with padding, and its URL-safe unpadded form.

#include <optional>
#include <string>
#include <string_view>

namespace qsa::base64 {

// The padded standard-alphabet encoding of `bytes`.
std::string encode(std::string_view bytes);

// The URL-safe alphabet without padding (as JSON Web Tokens use it).
std::string encode_url(std::string_view bytes);

// The bytes of a padded standard-alphabet text in its canonical form (length a multiple of four,
// no blanks, unused bits zero); nullopt for anything else.
std::optional<std::string> decode(std::string_view text);

// The bytes of a standard-alphabet text whose padding may be left out: trailing "=" are dropped,
// and bits after the last whole byte are ignored; nullopt when any other character is not of the
// alphabet.
std::optional<std::string> decode_lenient(std::string_view text);

}  // namespace qsa::base64
