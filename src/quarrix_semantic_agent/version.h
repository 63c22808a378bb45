#pragma once

#include <array>
#include <string_view>

namespace quarrix_semantic_agent {

// The package's version record.
inline constexpr std::string_view kVersion = "0.1.3";

// The same version as three integers.
inline constexpr std::array<int, 3> kVersionTuple = {0, 1, 3};

// The version text, as `--version` prints it.
std::string_view version();

// The version as three integers.
std::array<int, 3> version_tuple();

}  // namespace quarrix_semantic_agent
