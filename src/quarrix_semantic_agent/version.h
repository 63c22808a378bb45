#pragma once

#include <string_view>

namespace quarrix_semantic_agent {

// The package's version record.
inline constexpr std::string_view kVersion = "0.1.3";

// The version text, as `--version` prints it.
std::string_view version();

}  // namespace quarrix_semantic_agent
