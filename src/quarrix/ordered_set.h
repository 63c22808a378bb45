#pragma once

// A set that keeps its items in first-seen order.

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <unordered_set>
#include <vector>

namespace qsa::quarrix {

template <typename T, typename Hash = std::hash<T>>
class OrderedSet {
 public:
  using const_iterator = typename std::vector<T>::const_iterator;

  // An empty set.
  OrderedSet() = default;
  // Each item of the range once, in first-seen order.
  template <typename Range>
  explicit OrderedSet(const Range& items) {
    for (const auto& item : items) insert(item);
  }
  // Each listed item once, in first-seen order.
  OrderedSet(std::initializer_list<T> items) {
    for (const auto& item : items) insert(item);
  }

  // Adds the item at the end unless it is already there; true when it was added.
  bool insert(const T& item) {
    if (!seen_.insert(item).second) return false;
    items_.push_back(item);
    return true;
  }
  // Whether the item is in the set.
  bool contains(const T& item) const { return seen_.count(item) > 0; }
  // The number of items.
  std::size_t size() const { return items_.size(); }
  // Whether the set holds no item.
  bool empty() const { return items_.empty(); }
  // Iteration in first-seen order.
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }
  // The items in first-seen order.
  const std::vector<T>& items() const { return items_; }

 private:
  std::vector<T> items_;
  std::unordered_set<T, Hash> seen_;
};

}  // namespace qsa::quarrix
