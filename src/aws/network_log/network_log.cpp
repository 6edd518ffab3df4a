/*
 * Entries sit in a deque in the order they were added, with the sum of their costs beside them in
 * used_; both change together under mu_. Adding, updating and setting the limit each end in
 * evict_locked, which drops from the front until the sum fits. Readers take JSON or a copy under
 * the same lock, so no reference into the deque gets out.
 */
#include "aws/network_log/network_log.hpp"

#include "core/json/json.hpp"

namespace calderix::aws {

void NetworkLog::append(NetworkLogEntry entry) {
  std::lock_guard lock(mu_);
  used_ += entry_cost(entry);
  entries_.push_back(std::move(entry));
  evict_locked();
}

void NetworkLog::update(std::uint64_t id, const std::function<void(NetworkLogEntry&)>& change) {
  std::lock_guard lock(mu_);
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    if (it->id != id) continue;
    std::uint64_t before = entry_cost(*it);
    // Runs with mu_ held, so change must not call a method of this log that locks it again.
    change(*it);
    // The change may grow the entry: with 10000 used, one that goes from 700 to 4700 leaves 14000.
    used_ = used_ - before + entry_cost(*it);
    evict_locked();
    return;
  }
}

void NetworkLog::evict_locked() {
  const std::uint64_t limit = limit_.load();
  // An entry that costs more than the whole limit goes too, even the one just added.
  while (used_ > limit && !entries_.empty()) {
    used_ -= entry_cost(entries_.front());
    entries_.pop_front();
  }
}

Json NetworkLog::page(std::uint64_t since) const {
  Json entries = Json::array();
  std::lock_guard lock(mu_);
  for (const auto& e : entries_) {
    if (e.rev > since) entries.push_back(entry_summary_json(e));
  }
  Json page = Json::object();
  page["entries"] = std::move(entries);
  page["rev"] = rev_.load();
  page["oldestId"] = entries_.empty() ? next_id_.load() : entries_.front().id;
  page["usedBytes"] = used_;
  page["limitBytes"] = limit_.load();
  return page;
}

std::optional<NetworkLogEntry> NetworkLog::find(std::uint64_t id) const {
  std::lock_guard lock(mu_);
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    if (it->id == id) return *it;
  }
  return std::nullopt;
}

void NetworkLog::set_limit(std::uint64_t bytes) {
  limit_.store(bytes);
  std::lock_guard lock(mu_);
  evict_locked();
  if (entries_.empty()) std::deque<NetworkLogEntry>().swap(entries_);
}

void NetworkLog::clear() {
  std::lock_guard lock(mu_);
  std::deque<NetworkLogEntry>().swap(entries_);
  used_ = 0;
}

std::uint64_t NetworkLog::used_bytes() const {
  std::lock_guard lock(mu_);
  return used_;
}

}  // namespace calderix::aws
