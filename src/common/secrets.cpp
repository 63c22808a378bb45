#include "common/secrets.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace qsa::secrets {
namespace {

struct Registry {
  std::shared_mutex mutex;
  // Secret -> how many times it was added, so that two owners of one secret can each remove it.
  std::map<std::string, int, std::less<>> counts;
  // The secrets, longest first.
  std::vector<std::string> by_length;

  void rebuild() {
    by_length.clear();
    for (const auto& [secret, count] : counts) by_length.push_back(secret);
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

void clear() {
  auto& r = registry();
  std::unique_lock lock(r.mutex);
  r.counts.clear();
  r.by_length.clear();
}

}  // namespace qsa::secrets
