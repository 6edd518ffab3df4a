// The console's local store, postgres-connections.db (SQLite, write-ahead log, mode 0600): saved
// connections, one SQL draft per target, the history of statements per target (the newest 500)
// and the last schema introspection per target and database. One connection behind one lock;
// every operation runs all its statements under one hold. An operation that ends abnormally
// while holding the lock marks the store broken, and from then on every operation answers its
// sentence without touching SQLite. Failures are UserError sentences.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "postgres/store_records.hpp"
#include "records/postgres_connect_request.hpp"

struct sqlite3;

namespace calderix::postgres {

class LegacySecrets;

inline constexpr std::size_t kMaxDraftBytes = 1048576;
inline constexpr std::int64_t kHistoryKeptPerTarget = 500;
inline constexpr std::int64_t kHistoryListed = 200;

// Who ran a statement, as the history row records it.
struct HistoryOwner {
  std::string target_key;
  AccessMode mode = AccessMode::Read;
  std::string user;
  std::string database;
};

struct HistoryRow {
  std::string sql;
  std::chrono::nanoseconds elapsed{0};
  std::optional<std::int64_t> row_count;
  bool success = false;
};

class ConnectionStore {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  // Opens (creating) the store at `path` (":memory:" for one that lives in memory), prepares
  // its tables and deletes what the legacy tables name from the keyring (`secrets`; none: the
  // legacy tables are left alone). Throws UserError("Connection storage unavailable"), with the
  // cause in *why when given (for the log).
  static std::shared_ptr<ConnectionStore> open(const std::string& path, LegacySecrets* secrets,
                                               std::string* why = nullptr);
  ~ConnectionStore();
  ConnectionStore(const ConnectionStore&) = delete;
  ConnectionStore& operator=(const ConnectionStore&) = delete;

  // Tests fix the clock that stamps rows.
  void set_clock(Clock clock);

  void save_connection(const ConnectRequest& request);
  std::vector<SavedConnection> list_connections();
  void delete_connection(const std::string& id);

  std::optional<std::string> load_draft(const std::string& target_key);
  void save_draft(const std::string& target_key, const std::string& sql);

  void record_history(const HistoryOwner& owner, const HistoryRow& row);
  std::vector<QueryHistoryEntry> list_history(const std::string& target_key);

  void save_introspection(const std::string& target_key, const std::string& database,
                          const IntrospectionResult& result);
  std::optional<IntrospectionResult> load_introspection(const std::string& target_key, const std::string& database);

  bool is_broken() const;
  // Runs `fn` under the store's lock as an operation would (tests break the store with it).
  void with_lock(const char* sentence, const std::function<void(sqlite3*)>& fn);

 private:
  explicit ConnectionStore(sqlite3* db);
  std::string now_text() const;

  sqlite3* db_;
  mutable std::mutex mu_;
  bool broken_ = false;
  Clock clock_;
};

// RFC 3339 in UTC with the offset written +00:00 and the fraction only as far as it is not
// zero (3, 6 or 9 digits).
std::string store_timestamp(std::chrono::system_clock::time_point t);

}  // namespace calderix::postgres
