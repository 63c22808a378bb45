#pragma once

#include <cstdint>
#include <string>

namespace qsa::mlflow {

// A random non-zero 64-bit id (span ids).
std::uint64_t random_id();

// 32 random lowercase hex digits (trace ids, request ids).
std::string random_hex32();

}  // namespace qsa::mlflow
