#pragma once

// The process's secrets (configured passwords, keys and tokens, and live session tokens), kept
// in one registry so that every log line and every error text shown outside can be masked in
// one place. Clients register a secret as soon as they read or receive it.

#include <string>
#include <string_view>
#include <vector>

namespace qsa::secrets {

// The text that stands in for a secret.
inline constexpr std::string_view kMask = "****";

// Registers `secret` for masking. Empty texts are ignored. Thread-safe.
void add(std::string_view secret);

// Stops masking `secret` (a token that has been replaced). Thread-safe.
void remove(std::string_view secret);

// `text` with every registered secret replaced by kMask, in one pass from left to right (the
// longest secret wins where several start at one place; a replacement is never searched again).
// A secret is also found in the forms a request carries it in: escaped inside a JSON string
// (non-ASCII as it is or as \u escapes) and percent-encoded in a URL (a space as %20 or +).
std::string mask(std::string_view text);

// Forgets every registered secret (for tests).
void clear();

// Keeps the secrets added to it registered while it lives (a login's JWT, a transfer's
// credentials). Not thread-safe itself; the registry is.
class InUse {
 public:
  InUse() = default;
  InUse(const InUse&) = delete;
  InUse& operator=(const InUse&) = delete;
  ~InUse();
  // Registers `secret` until this object is destroyed. Empty texts are ignored.
  void add(std::string_view secret);

 private:
  std::vector<std::string> added_;
};

}  // namespace qsa::secrets
