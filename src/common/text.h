#pragma once

// Small text helpers in the ASCII range (locale-independent).

#include <string>
#include <string_view>

namespace qsa {

// `text` with A-Z turned into a-z; every other byte unchanged.
std::string ascii_lower(std::string_view text);

// Whether `a` and `b` are equal when A-Z and a-z are taken as the same.
bool ascii_iequals(std::string_view a, std::string_view b);

}  // namespace qsa
