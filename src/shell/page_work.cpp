/*
 * Ties running work to the page that started it, through a number per window that page_gone
 * raises. Stop functions run after the lock is released, so they may call back into this object,
 * forget included.
 */
#include "shell/page_work.hpp"

#include <vector>

namespace calderix {

std::uint64_t PageWork::current(std::string_view window) const {
  std::lock_guard lock(mu_);
  const auto it = pages_.find(window);
  return it == pages_.end() ? 0 : it->second;
}

std::uint64_t PageWork::own(std::string_view window, std::uint64_t page, std::function<void()> stop) {
  {
    std::lock_guard lock(mu_);
    const auto it = pages_.find(window);
    // A window not seen yet counts as page 0. Work started for page 0 but registered after
    // page_gone made it 1 is stopped at once.
    if ((it == pages_.end() ? 0 : it->second) == page) {
      const std::uint64_t key = next_key_++;
      work_.emplace(key, Entry{std::string(window), std::move(stop)});
      return key;
    }
  }
  if (stop) stop();
  return 0;
}

// Drops the entry without running its stop.
void PageWork::forget(std::uint64_t key) {
  std::lock_guard lock(mu_);
  work_.erase(key);
}

void PageWork::page_gone(std::string_view window) {
  std::vector<std::function<void()>> stops;
  {
    std::lock_guard lock(mu_);
    auto page = pages_.find(window);
    if (page == pages_.end()) page = pages_.emplace(std::string(window), 0).first;
    // Raised under the same lock that collects the stops, so no work for the old page slips in
    // between.
    ++page->second;
    for (auto it = work_.begin(); it != work_.end();) {
      if (it->second.window == window) {
        stops.push_back(std::move(it->second.stop));
        it = work_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& stop : stops) {
    if (stop) stop();
  }
}

std::size_t PageWork::size() const {
  std::lock_guard lock(mu_);
  return work_.size();
}

}  // namespace calderix
