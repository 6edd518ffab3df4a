// The activity log: activity.db (SQLite) in the data folder. Inserts are handed to one writer
// thread through a bounded queue so callers never wait for disk work; reads, exports and
// deletes run on the caller's thread. Every statement holds the store's connection lock.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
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
  std::size_t queue_capacity = 1024;  // entries waiting for the writer; more are dropped
  int busy_timeout_ms = 2000;         // waiting for another program's lock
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

  // Hands an entry to the writer thread and returns at once. False when the queue was full and
  // the entry was dropped. An entry reaching a closed store is dropped too.
  bool enqueue(ActivityLogEntry entry);
  // Waits until everything queued so far has been written (or dropped).
  void flush();

  // Inserts one entry now (the writer's step); failures are dropped.
  void insert(const ActivityLogEntry& entry);

  // Rows matching the filters, newest first. A negative limit means none; a negative offset
  // counts as zero. Throws UserError with the command's sentence.
  std::vector<ActivityLogEntry> query(const ActivityLogFilters& filters, std::optional<std::int64_t> limit,
                                      std::optional<std::int64_t> offset) const;
  // Deletes rows, restricted to a connection and to timestamps before a text when given.
  void clear(const std::optional<std::string>& connection_id, const std::optional<std::string>& before_date);

 private:
  void writer_loop();
  void start_writer_locked();

  ActivityLogLimits limits_;
  mutable std::mutex db_mu_;
  sqlite3* db_ = nullptr;

  std::mutex queue_mu_;
  std::condition_variable queue_cv_;
  std::condition_variable idle_cv_;
  std::deque<ActivityLogEntry> queue_;
  bool writing_ = false;
  bool stopping_ = false;
  bool overflow_logged_ = false;
  std::thread writer_;
};

// The process-wide activity log that the commands, the uploads and the Valkey writes use.
ActivityLog& activity_log();

// Opens the process-wide log at the data folder's activity.db (moved in from a legacy folder
// when found there). A failure is written to the application log; start goes on without it.
void open_activity_log();

// Records one entry made now with source "Calderix". False (nothing recorded) when disabled
// or when the connection id is empty; true once handed to the writer.
bool record_activity_log_entry(std::string connection_id, std::string provider, std::string bucket_name,
                               std::string action_type, std::optional<std::string> path_before,
                               std::optional<std::string> path_after, std::string status,
                               std::optional<std::string> error_message, std::optional<std::int64_t> file_size,
                               bool enabled);

// Hands a complete entry (no id) to the process-wide writer and returns at once.
void spawn_activity_log_insert(ActivityLogEntry entry);

// The export texts of export_activity_log.
std::string export_activity_csv(const std::vector<ActivityLogEntry>& rows);
std::string export_activity_json(const std::vector<ActivityLogEntry>& rows);

}  // namespace calderix::activity
