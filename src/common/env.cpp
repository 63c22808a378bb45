/*
 * Reads environment variables with std::getenv; get copies the value into a string, and get_or
 * also treats an empty value as unset.
 */
#include "common/env.h"

#include <cstdlib>

namespace qsa::env {

std::optional<std::string> get(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::string get_or(const char* name, const std::string& fallback) {
  auto value = get(name);
  return value && !value->empty() ? *value : fallback;
}

}  // namespace qsa::env
