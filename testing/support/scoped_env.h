#pragma once

// Sets environment variables for one test and restores their earlier values (or absence) when
// it goes out of scope.

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qsa::testing {

class ScopedEnv {
 public:
  // Each name is set to its value, or unset when the value is nullopt.
  explicit ScopedEnv(std::vector<std::pair<const char*, std::optional<std::string>>> values) {
    for (const auto& [name, value] : values) {
      const char* old = std::getenv(name);
      saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      assign(name, value);
    }
  }
  ScopedEnv(const char* name, const std::string& value) : ScopedEnv({{name, value}}) {}
  ~ScopedEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) assign(it->first, it->second);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  static void assign(const char* name, const std::optional<std::string>& value) {
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }

  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

}  // namespace qsa::testing
