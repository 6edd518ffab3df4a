// Work a page started that must not outlive it, such as a live tail billed by the minute. Each
// piece belongs to the page that was shown when its call was made; when that page goes (the
// window's page reloaded or its connection closed or replaced), its stop runs, once. The hosts
// say when a page goes; the bridge stamps every call with the page it came from.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace calderix {

class PageWork {
 public:
  // The page now shown in `window`: a number that changes each time the page goes.
  std::uint64_t current(std::string_view window) const;
  // Gives `stop` to page `page` of `window` and answers a key for forget(). When that page has
  // gone already, stop runs at once (on this thread) and the key is 0.
  std::uint64_t own(std::string_view window, std::uint64_t page, std::function<void()> stop);
  // The work ended by itself: its stop is dropped without running. Key 0 or an unknown key is ignored.
  void forget(std::uint64_t key);
  // The page of `window` went away: the stops of its work run (on this thread, outside the lock).
  void page_gone(std::string_view window);
  std::size_t size() const;

 private:
  struct Entry {
    std::string window;
    std::function<void()> stop;
  };
  mutable std::mutex mu_;
  std::map<std::string, std::uint64_t, std::less<>> pages_;  // a window's current page; 0 until it first goes
  std::map<std::uint64_t, Entry> work_;
  std::uint64_t next_key_ = 1;
};

}  // namespace calderix
