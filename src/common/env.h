#pragma once

#include <optional>
#include <string>

namespace qsa::env {

// The variable's value, or nullopt when it is not set.
std::optional<std::string> get(const char* name);

// The variable's value when set and non-empty, else `fallback`.
std::string get_or(const char* name, const std::string& fallback);

}  // namespace qsa::env
