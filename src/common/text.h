#pragma once

// Small text helpers: making outside text safe to show in one log line or one error text, and
// ASCII case (locale-independent).

#include <string>
#include <string_view>

namespace qsa {

// `text` with every control character written as an escape: "\n", "\r" and "\t" by name, the
// other C0 controls and DEL as "\xHH", and the C1 controls and the line and paragraph separators
// (U+0080-U+009F, U+2028, U+2029) as "\uHHHH". Nothing else changes (a backslash stays as it is),
// so escaping an escaped text changes nothing.
std::string escape_controls(std::string_view text);

// `text` with A-Z turned into a-z; every other byte unchanged.
std::string ascii_lower(std::string_view text);

// `text` with a-z turned into A-Z; every other byte unchanged.
std::string ascii_upper(std::string_view text);

// Whether `a` and `b` are equal when A-Z and a-z are taken as the same.
bool ascii_iequals(std::string_view a, std::string_view b);

}  // namespace qsa
