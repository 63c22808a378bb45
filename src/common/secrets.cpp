#include "common/secrets.h"

#include <algorithm>
#include <array>
#include <bit>
#include <map>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <vector>

namespace qsa::secrets {
namespace {

constexpr const char* kHex = "0123456789abcdef";
constexpr const char* kUpperHex = "0123456789ABCDEF";

void append_unit_escape(std::string& out, unsigned unit) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 15];
}

// The two-character escape of `c` inside a JSON string, or null when it has none.
const char* short_escape(char c) {
  switch (c) {
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    case '\b':
      return "\\b";
    case '\f':
      return "\\f";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    default:
      return nullptr;
  }
}

// `secret` inside a JSON string as writers escape it: quote, backslash and control characters,
// and with `ascii` also DEL and every non-ASCII character (as UTF-16 units). Empty when `ascii` is
// asked for and the secret is not UTF-8.
std::string json_escaped(std::string_view secret, bool ascii) {
  std::string out;
  for (std::size_t i = 0; i < secret.size(); ++i) {
    const auto byte = static_cast<unsigned char>(secret[i]);
    if (const char* escape = short_escape(secret[i])) {
      out += escape;
      continue;
    }
    if (byte < 0x20 || (ascii && byte == 0x7F)) {
      append_unit_escape(out, byte);
    } else if (!ascii || byte < 0x80) {
      out += static_cast<char>(byte);
    } else {
      // One UTF-8 sequence: its length is the lead byte's leading ones.
      const auto length = static_cast<std::size_t>(std::countl_one(byte));
      if (length < 2 || length > 4 || i + length > secret.size()) return {};
      char32_t cp = byte & (0x7F >> length);
      for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(secret[i + k]);
        if ((next & 0xC0) != 0x80) return {};
        cp = (cp << 6) | (next & 0x3F);
      }
      i += length - 1;
      if (cp >= 0x10000) {
        append_unit_escape(out, 0xD800 + ((cp - 0x10000) >> 10));
        append_unit_escape(out, 0xDC00 + ((cp - 0x10000) & 0x3FF));
      } else {
        append_unit_escape(out, cp);
      }
    }
  }
  return out;
}

// `secret` percent-encoded as in a URL: every byte but the unreserved ones as %XX, and a space as
// `space` ("%20" in a path or query, "+" in a form).
std::string url_encoded(std::string_view secret, std::string_view space) {
  std::string out;
  for (char c : secret) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
        (byte >= '0' && byte <= '9') || c == '-' || c == '_' || c == '.' || c == '~') {
      out += c;
    } else if (c == ' ') {
      out += space;
    } else {
      out += '%';
      out += kUpperHex[byte >> 4];
      out += kUpperHex[byte & 15];
    }
  }
  return out;
}

struct Registry {
  std::shared_mutex mutex;
  // Secret -> how many times it was added, so that two owners of one secret can each remove it.
  std::map<std::string, int, std::less<>> counts;
  // Every form of every secret (as it is, JSON-escaped, URL-encoded), longest first.
  std::vector<std::string> by_length;
  // The bytes that some form starts with: elsewhere mask() compares nothing.
  std::array<bool, 256> starts{};

  void rebuild() {
    std::set<std::string, std::less<>> forms;
    for (const auto& [secret, count] : counts) {
      forms.insert(secret);
      forms.insert(json_escaped(secret, false));
      forms.insert(json_escaped(secret, true));
      forms.insert(url_encoded(secret, "%20"));
      forms.insert(url_encoded(secret, "+"));
    }
    forms.erase("");
    by_length.assign(forms.begin(), forms.end());
    starts.fill(false);
    for (const auto& form : by_length) starts[static_cast<unsigned char>(form.front())] = true;
    std::stable_sort(
        by_length.begin(), by_length.end(),
        [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  }
};

Registry& registry() {
  static Registry instance;
  return instance;
}

}  // namespace

void add(std::string_view secret) {
  if (secret.empty()) return;
  auto& r = registry();
  std::unique_lock lock(r.mutex);
  auto [it, inserted] = r.counts.try_emplace(std::string(secret), 0);
  ++it->second;
  if (inserted) r.rebuild();
}

void remove(std::string_view secret) {
  auto& r = registry();
  std::unique_lock lock(r.mutex);
  auto it = r.counts.find(secret);
  if (it == r.counts.end()) return;
  if (--it->second == 0) {
    r.counts.erase(it);
    r.rebuild();
  }
}

std::string mask(std::string_view text) {
  auto& r = registry();
  std::shared_lock lock(r.mutex);
  if (r.by_length.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (!r.starts[static_cast<unsigned char>(text[i])]) {
      out += text[i++];
      continue;
    }
    const std::string* hit = nullptr;
    for (const auto& secret : r.by_length) {
      if (text.compare(i, secret.size(), secret) == 0) {
        hit = &secret;
        break;
      }
    }
    if (hit) {
      out += kMask;
      i += hit->size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

InUse::~InUse() {
  for (const auto& secret : added_) remove(secret);
}

void InUse::add(std::string_view secret) {
  if (secret.empty()) return;
  secrets::add(secret);
  added_.emplace_back(secret);
}

void clear() {
  auto& r = registry();
  std::unique_lock lock(r.mutex);
  r.counts.clear();
  r.rebuild();
}

}  // namespace qsa::secrets
