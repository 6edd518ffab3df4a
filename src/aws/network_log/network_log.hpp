// The network log: the program's in-memory record of its HTTP attempts to AWS, kept within a
// byte budget, every change numbered by a revision so the pages fetch only what changed.
// Empty at every start; never written to disk.
//
// One mutex guards the entries and the bytes used; the limit is one atomic word read without
// it (a request racing a limit change may be recorded under either value), and ids and
// revisions are atomic counters taken outside the lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

#include "aws/network_log/network_log_entry.hpp"
#include "core/json/json_fwd.hpp"

namespace calderix::aws {

class NetworkLog {
 public:
  static constexpr std::uint64_t kDefaultLimit = 5u << 20;

  // Read without the lock: 0 means nothing is recorded.
  std::uint64_t limit() const { return limit_.load(); }
  // The id counter's value, which is then incremented.
  std::uint64_t next_id() { return next_id_.fetch_add(1); }
  // The revision counter incremented by one; the new value.
  std::uint64_t next_rev() { return rev_.fetch_add(1) + 1; }

  void append(NetworkLogEntry entry);
  // Applies change to the entry with that id (searched from the newest); nothing when it is
  // no longer held.
  void update(std::uint64_t id, const std::function<void(NetworkLogEntry&)>& change);

  // The page of entries changed after `since` (summaries) with rev, oldestId, usedBytes and
  // limitBytes.
  Json page(std::uint64_t since) const;
  // A whole copy of the entry, or none.
  std::optional<NetworkLogEntry> find(std::uint64_t id) const;
  void set_limit(std::uint64_t bytes);
  void clear();

  std::uint64_t used_bytes() const;

 private:
  void evict_locked();

  mutable std::mutex mu_;
  std::deque<NetworkLogEntry> entries_;
  std::uint64_t used_ = 0;
  std::atomic<std::uint64_t> limit_{kDefaultLimit};
  std::atomic<std::uint64_t> next_id_{1};
  std::atomic<std::uint64_t> rev_{0};
};

}  // namespace calderix::aws
