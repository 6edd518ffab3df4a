// The activity log: activity.db (SQLite, write-ahead log, mode 0600) in the data folder. Inserts
// are handed to one writer thread through a bounded queue, which commits what is waiting in
// batches of one transaction each; a caller waits only while the queue is full, and for a
// bounded time (an entry that still finds no room is refused and the reason logged). Reads,
// exports and deletes run on the caller's thread once the writer has settled every entry queued
// before them, so they see each entry that was accepted. Every statement holds the store's
// connection lock. While another program holds the database's write lock the writer waits and
// tries again; an entry that still cannot be saved is reported in the application log.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "activity/activity_entry.hpp"
#include "core/errors.hpp"

struct sqlite3;

namespace calderix::activity {

struct ActivityLogLimits {
  std::size_t queue_capacity = 1024;  // entries waiting for the writer
  std::size_t batch_size = 256;       // entries committed in one transaction
  // How long an entry waits for room in a full queue before it is refused.
  std::chrono::milliseconds room_wait{2000};
  int busy_timeout_ms = 2000;         // SQLite's own wait for another program's lock, per try
  int busy_tries = 4;                 // tries of one insert while the database stays locked
  std::chrono::milliseconds busy_pause{250};  // between those tries, with the connection free
  // How the writer waits between tries; tests act at that moment instead of sleeping.
  std::function<void(std::chrono::milliseconds)> pause = [](std::chrono::milliseconds d) {
    std::this_thread::sleep_for(d);
  };
};

class ActivityLog {
 public:
  explicit ActivityLog(ActivityLogLimits limits = {});
  ~ActivityLog();  // writes what is queued, then closes
  ActivityLog(const ActivityLog&) = delete;
  ActivityLog& operator=(const ActivityLog&) = delete;

  // Opens (creating) the database and its table and indexes, replacing any open connection.
  // Throws UserError "Failed to open database: ..." or "Failed to create table: ...".
  void open(const std::filesystem::path& path);
  bool is_open() const;

  // Hands an entry to the writer thread. Waits for room while the queue is full, up to
  // room_wait; false (the reason logged) when there was none, when the store is closing, or when
  // no database is open.
  bool enqueue(ActivityLogEntry entry);
  // Queues the entry and waits until the writer has settled it: none once it is saved, else the
  // sentence of why not (the database could not be opened, the writer had no room, the disk is
  // full: "Could not write to {folder}: the disk is full.").
  std::optional<std::string> save(ActivityLogEntry entry);
  // Start-up could not open the database: the reason, which save() answers from then on.
  void mark_unavailable(std::string reason);
  // Waits until everything queued so far has been written (or given up on).
  void flush() const;

  // Inserts one entry now, trying again while the database is locked. False when it was not
  // saved; a failure on an open store is written to the application log.
  bool insert(const ActivityLogEntry& entry);
  // The writer's step: the entries in one transaction, the whole batch tried again while the
  // database is locked. An entry the database refuses is logged and the others are kept.
  // The number saved.
  std::size_t insert_batch(const std::vector<ActivityLogEntry>& entries);

  // Rows matching the filters, newest first, including every entry queued before the call. A
  // negative limit means none; a negative offset counts as zero. Throws UserError with the
  // command's sentence.
  std::vector<ActivityLogEntry> query(const ActivityLogFilters& filters, std::optional<std::int64_t> limit,
                                      std::optional<std::int64_t> offset) const;
  // Deletes rows (entries queued before the call included), restricted to a connection and to
  // timestamps before a text when given.
  void clear(const std::optional<std::string>& connection_id, const std::optional<std::string>& before_date);

 private:
  void writer_loop();
  void start_writer_locked();
  // One try of the INSERT under the connection lock: the SQLite result code and error text.
  int try_insert(const ActivityLogEntry& entry, std::string& error);
  // One try of a batch under the connection lock: SQLITE_DONE, or the lock's code (busy) with
  // nothing kept. Entries refused one by one are added to refused with their reason.
  int try_batch(const std::vector<ActivityLogEntry>& entries, std::string& error,
                std::vector<std::pair<std::size_t, std::string>>& refused);
  void log_not_saved(const ActivityLogEntry& entry, const std::string& why) const;
  // enqueue's step: none once queued, else why not.
  std::optional<std::string> try_enqueue(ActivityLogEntry entry);
  std::string unavailable_text() const;

  ActivityLogLimits limits_;
  mutable std::mutex db_mu_;
  sqlite3* db_ = nullptr;
  std::filesystem::path folder_;             // the database's folder, for the full-disk sentence
  std::optional<std::string> unavailable_;   // why start-up could not open it

  // Entries given up on so far, and the reason of the last one (save() tells its caller).
  mutable std::mutex failure_mu_;
  mutable std::uint64_t write_failures_ = 0;
  mutable std::string last_write_failure_;

  mutable std::mutex queue_mu_;
  std::condition_variable queue_cv_;
  std::condition_variable room_cv_;
  mutable std::condition_variable settled_cv_;
  std::deque<ActivityLogEntry> queue_;
  std::uint64_t accepted_ = 0;  // entries taken into the queue so far
  std::uint64_t settled_ = 0;   // of those, written or given up on
  bool stopping_ = false;
  bool overflow_logged_ = false;
  std::thread writer_;
};

// The process-wide activity log that the commands, the uploads and the Valkey writes use.
ActivityLog& activity_log();

// Opens the process-wide log at the data folder's activity.db (moved in from a legacy folder
// when found there). A failure is written to the application log; start goes on without it.
void open_activity_log();

// Records one entry made now with source "Calderix". False (nothing recorded) when disabled,
// when the connection id is empty or when the writer refused it; true once handed to the writer.
bool record_activity_log_entry(std::string connection_id, std::string provider, std::string bucket_name,
                               std::string action_type, std::optional<std::string> path_before,
                               std::optional<std::string> path_after, std::string status,
                               std::optional<std::string> error_message, std::optional<std::int64_t> file_size,
                               bool enabled);

// The command's form of record_activity_log_entry (same arguments): false when skipped
// (disabled, no connection id), true once the entry is saved; a UserError "The activity entry
// was not saved. {reason}" when it could not be.
bool save_activity_log_entry(std::string connection_id, std::string provider, std::string bucket_name,
                             std::string action_type, std::optional<std::string> path_before,
                             std::optional<std::string> path_after, std::string status,
                             std::optional<std::string> error_message, std::optional<std::int64_t> file_size,
                             bool enabled);

// Hands a complete entry (no id) to the process-wide writer; false when it was refused.
bool spawn_activity_log_insert(ActivityLogEntry entry);

// The export texts of export_activity_log.
std::string export_activity_csv(const std::vector<ActivityLogEntry>& rows);
std::string export_activity_json(const std::vector<ActivityLogEntry>& rows);

}  // namespace calderix::activity
