#pragma once

// Making outside text safe to show in one log line or one error text.

#include <string>
#include <string_view>

namespace qsa {

// `text` with every control character written as an escape: "\n", "\r" and "\t" by name, the
// other C0 controls and DEL as "\xHH", and the C1 controls and the line and paragraph separators
// (U+0080-U+009F, U+2028, U+2029) as "\uHHHH". Nothing else changes (a backslash stays as it is),
// so escaping an escaped text changes nothing.
std::string escape_controls(std::string_view text);

}  // namespace qsa
