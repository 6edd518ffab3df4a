// Lists shown by name: sorted by the names' full Unicode lower-case forms, byte by byte, stable,
// so names equal but for case keep the order AWS gave them.
#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/text/unicode_case.hpp"

namespace calderix::cloudwatch {

template <class T, class Name>
void sort_by_folded_name(std::vector<T>& items, Name name_of) {
  std::vector<std::pair<std::string, T>> keyed;
  keyed.reserve(items.size());
  for (T& item : items) {
    std::string key = unicode_lower(name_of(item));
    keyed.emplace_back(std::move(key), std::move(item));
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  items.clear();
  for (auto& [key, item] : keyed) items.push_back(std::move(item));
}

}  // namespace calderix::cloudwatch
