// The database of one Parquet preview session: one locked-down DuckDB (local_duckdb.hpp) over
// the session's file, opened for the first page and kept for the next ones, and the row count of
// each filter already counted, so that paging through one filter counts its rows once. The pages
// of one session run one at a time on it; it closes with the session.
//
// Open databases are bounded across the sessions of a store by their shared budget: opening one
// past the limit closes the least recently used other one, at once when it is idle, else at the
// end of the page it is running; a closed one opens again for its next page, its counts kept.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/lane_hint.hpp"
#include "s3/previews/local_duckdb.hpp"

namespace calderix::s3 {

class ParquetDatabaseBudget;

class ParquetDatabase : public std::enable_shared_from_this<ParquetDatabase> {
 public:
  // Counts kept per session; the oldest is forgotten past this.
  static constexpr std::size_t kMaxCounts = 32;

  // budget: none for a database nobody else shares a limit with.
  ParquetDatabase(std::string path, std::shared_ptr<ParquetDatabaseBudget> budget);
  ~ParquetDatabase();
  ParquetDatabase(const ParquetDatabase&) = delete;
  ParquetDatabase& operator=(const ParquetDatabase&) = delete;

  const std::string& path() const { return path_; }

  // The database held for one page: the session's lock is held while the lease lives.
  class Lease {
   public:
    Lease(Lease&&) = default;
    ~Lease();
    // None when DuckDB refused to open.
    LocalDuckDb* db() const { return owner_->db_.get(); }
    std::optional<std::int64_t> count(const std::string& key) const;
    void remember_count(const std::string& key, std::int64_t count);

   private:
    friend class ParquetDatabase;
    Lease(ParquetDatabase* owner, std::unique_lock<std::mutex> lock) : owner_(owner), lock_(std::move(lock)) {}
    ParquetDatabase* owner_;
    std::unique_lock<std::mutex> lock_;
  };
  // Waits for the page before it, then opens the database unless it is open. Must be owned by a
  // shared pointer.
  Lease lease();

  bool is_open() const;

  // The blocking lane the pages ran on last: a database's pages keep to one thread when they
  // can, where DuckDB finds its buffers and caches warm.
  LaneHint& lane_hint() { return lane_hint_; }

 private:
  friend class ParquetDatabaseBudget;
  // Closes the database now when no page runs on it, else when its page ends.
  void close_when_idle();

  const std::string path_;
  const std::shared_ptr<ParquetDatabaseBudget> budget_;
  mutable std::mutex mu_;
  std::unique_ptr<LocalDuckDb> db_;  // guarded by mu_
  std::atomic<bool> close_requested_{false};
  LaneHint lane_hint_;
  std::map<std::string, std::int64_t> counts_;  // guarded by mu_
  std::deque<std::string> count_order_;          // guarded by mu_, oldest first
};

class ParquetDatabaseBudget {
 public:
  explicit ParquetDatabaseBudget(std::size_t limit) : limit_(limit < 1 ? 1 : limit) {}
  // The databases counted as open.
  std::size_t open_count() const;

 private:
  friend class ParquetDatabase;
  // Records the database as used just now (open or not) and closes those past the limit.
  void used(const std::shared_ptr<ParquetDatabase>& database, bool open);
  void forget(const std::weak_ptr<ParquetDatabase>& database);

  const std::size_t limit_;
  mutable std::mutex mu_;
  std::list<std::weak_ptr<ParquetDatabase>> recent_;  // guarded by mu_; open ones, most recent first
};

}  // namespace calderix::s3
