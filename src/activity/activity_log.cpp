/*
 * Records actions in one SQLite table through a bounded queue and a single writer thread. Callers
 * add entries under queue_mu_; the writer takes them out in batches, releases that lock, and
 * stores each batch in one transaction under db_mu_, trying again while the database is locked
 * elsewhere. Failures are counted under failure_mu_, which is how a saving caller learns that a
 * write went wrong. Reads and deletes first wait for the entries accepted so far, then take
 * db_mu_. The database must be opened before any entry is accepted.
 */
#include "activity/activity_log.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/codec/codec.hpp"
#include "core/files/app_log.hpp"
#include "core/files/atomic_file.hpp"
#include "core/files/data_folders.hpp"

namespace calderix::activity {

namespace {

// An existing table is left as it is, so a column added here would not reach databases already
// made. AUTOINCREMENT keeps the id of a deleted row from being given out again.
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS activity_log ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "timestamp TEXT NOT NULL, "
    "connection_id TEXT NOT NULL, "
    "provider TEXT NOT NULL, "
    "bucket_name TEXT NOT NULL, "
    "action_type TEXT NOT NULL, "
    "object_path_before TEXT, "
    "object_path_after TEXT, "
    "status TEXT NOT NULL, "
    "error_message TEXT, "
    "file_size INTEGER, "
    "source TEXT DEFAULT 'Calderix', "
    "metadata TEXT)";

// These only speed up reads, so open ignores a failure to create them. The first serves the
// newest-first order of query.
constexpr const char* kIndexes[] = {
    "CREATE INDEX IF NOT EXISTS idx_timestamp ON activity_log(timestamp DESC)",
    "CREATE INDEX IF NOT EXISTS idx_connection ON activity_log(connection_id)",
    "CREATE INDEX IF NOT EXISTS idx_action ON activity_log(action_type)",
    "CREATE INDEX IF NOT EXISTS idx_status ON activity_log(status)",
};

// The id is left out so that SQLite assigns it. The numbered places must match the bind calls in
// try_insert; change both together.
constexpr const char* kInsert =
    "INSERT INTO activity_log (timestamp, connection_id, provider, bucket_name, action_type, "
    "object_path_before, object_path_after, status, error_message, file_size, source) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)";

const char* kDatabaseNotInitialized = "Database not initialized";

// A user's exhausted disk quota counts as a full disk too.
bool no_room(int system_errno) { return system_errno == ENOSPC || system_errno == EDQUOT; }

// Entries of one failed batch named one by one in the application log; the rest are counted.
constexpr std::size_t kNamedFailures = 10;

// The low byte of an extended result code is its primary code: SQLITE_BUSY_SNAPSHOT is 517, and
// 517 & 0xff is 5, SQLITE_BUSY.
bool is_lock_code(int rc) { return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED; }

// The database and its companions are the user's alone, also when an earlier version made them
// readable by others. SQLite gives the companions it creates the database file's mode.
void make_private_files(const std::filesystem::path& path) {
  // Creating the file here, before SQLite opens it, gives a new database mode 0600 from its first
  // moment.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
  for (const char* suffix : {"", "-wal", "-shm"}) {
    const std::string file = path.string() + suffix;
    struct stat st {};
    // Touches only this user's files that grant something to group or others: 0644 & 0077 is 0044,
    // so it is narrowed, while 0600 gives 0 and is left alone.
    if (::stat(file.c_str(), &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 0077) != 0) {
      ::chmod(file.c_str(), 0600);
    }
  }
}

// Owns one prepared statement and finalizes it on every way out, exceptions included. A failed
// preparation does not throw: check ok() before binding or stepping. Copying is off because two
// owners would finalize the same statement twice.
class Statement {
 public:
  Statement(sqlite3* db, const std::string& sql) : db_(db) {
    rc_ = sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt_, nullptr);
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return rc_ == SQLITE_OK; }
  sqlite3_stmt* get() const { return stmt_; }
  // The message belongs to the connection, not to this statement, so read it before another call
  // on the connection replaces it.
  std::string error() const { return sqlite3_errmsg(db_); }

  // Places count from 1. The length is passed, so a text with a NUL byte inside is stored whole,
  // and SQLITE_TRANSIENT makes SQLite copy it, so the string need not outlive the call.
  int bind(int i, const std::string& s) {
    return sqlite3_bind_text(stmt_, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
  }
  // None becomes NULL, while an empty string stays an empty text.
  int bind(int i, const std::optional<std::string>& s) { return s ? bind(i, *s) : sqlite3_bind_null(stmt_, i); }
  int bind(int i, const std::optional<std::int64_t>& v) {
    return v ? sqlite3_bind_int64(stmt_, i, *v) : sqlite3_bind_null(stmt_, i);
  }

 private:
  // Borrowed; the ActivityLog closes it.
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  int rc_;
};

// Reads a column as the record's type; a NULL in a required column is a read failure.
struct RowReader {
  // Borrowed from the Statement, which must outlive the reader; values are those of the row last
  // stepped to.
  sqlite3_stmt* stmt;
  std::string text(int i, const char* name) const {
    if (sqlite3_column_type(stmt, i) == SQLITE_NULL) {
      throw UserError(fmt::format("Failed to collect results: Invalid column type Null at index: {}, name: {}", i, name));
    }
    return optional_text(i).value_or("");
  }
  std::optional<std::string> optional_text(int i) const {
    if (sqlite3_column_type(stmt, i) == SQLITE_NULL) return std::nullopt;
    // The text is fetched before its length, since fetching may convert the value and change its
    // byte count.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
    return std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, i)));
  }
  // SQLite lets a column hold a value of another type, so a text found in an INTEGER column is
  // refused here rather than read as 0.
  std::optional<std::int64_t> optional_int(int i, const char* name) const {
    const int type = sqlite3_column_type(stmt, i);
    if (type == SQLITE_NULL) return std::nullopt;
    if (type != SQLITE_INTEGER) {
      throw UserError(fmt::format("Failed to collect results: Invalid column type at index: {}, name: {}", i, name));
    }
    return sqlite3_column_int64(stmt, i);
  }
};

bool starts_formula(std::string_view s) {
  return !s.empty() && (s[0] == '=' || s[0] == '+' || s[0] == '-' || s[0] == '@');
}

// One CSV field per RFC 4180; a text that a spreadsheet would run as a formula is prefixed
// with an apostrophe.
std::string csv_text(const std::string& s) {
  // The apostrophe goes in before the quoting test, so it ends up inside the quotes: =SUM(A1,B1)
  // becomes "'=SUM(A1,B1)". Quotes inside a quoted field are doubled.
  std::string value = starts_formula(s) ? "'" + s : s;
  if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
  std::string out = "\"";
  for (char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// None and an empty text both become an empty field, so the CSV does not tell them apart.
std::string csv_text(const std::optional<std::string>& s) { return s ? csv_text(*s) : std::string(); }

}  // namespace

ActivityLog::ActivityLog(ActivityLogLimits limits) : limits_(limits) {}

// Entries already queued are still written: the writer leaves its loop only when the queue is
// empty, and the connection is closed after the join. The flag is set under queue_mu_ so that the
// writer cannot miss it between testing its condition and going to sleep.
ActivityLog::~ActivityLog() {
  {
    std::lock_guard lock(queue_mu_);
    stopping_ = true;
  }
  queue_cv_.notify_all();
  if (writer_.joinable()) writer_.join();
  std::lock_guard lock(db_mu_);
  if (db_) sqlite3_close_v2(db_);
}

// Prepares the new connection completely before swapping it in under db_mu_. If a step throws, an
// earlier connection stays in use and unavailable_ is unchanged.
void ActivityLog::open(const std::filesystem::path& path) {
  make_private_files(path);
  sqlite3* db = nullptr;
  // NOMUTEX leaves out SQLite's own lock on the connection, so every use of db_ must hold db_mu_.
  const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
  if (rc != SQLITE_OK) {
    // SQLite usually hands back a connection even when opening fails. Its message and codes are
    // read before the close that frees them; with no handle, only rc can tell the reason.
    std::string why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    const bool full = (db ? sqlite3_errcode(db) : rc) == SQLITE_FULL || (db && no_room(sqlite3_system_errno(db)));
    sqlite3_close_v2(db);
    if (full) throw DiskFullError(disk_full_text(path.parent_path()));
    throw UserError(fmt::format("Failed to open database: {}", why));
  }
  // SQLite itself waits up to this long for a lock within a call; the repeated tries of
  // insert_batch come on top of that.
  sqlite3_busy_timeout(db, limits_.busy_timeout_ms);
  // Readers and the writer of another process (a second instance, `--invoke`) then never block
  // each other; where the file system cannot keep a write-ahead log the default journal stays.
  sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
  char* err = nullptr;
  if (sqlite3_exec(db, kCreateTable, nullptr, nullptr, &err) != SQLITE_OK) {
    std::string why = err ? err : sqlite3_errmsg(db);
    const bool full = sqlite3_errcode(db) == SQLITE_FULL || no_room(sqlite3_system_errno(db));
    sqlite3_free(err);
    sqlite3_close_v2(db);
    if (full) throw DiskFullError(disk_full_text(path.parent_path()));
    throw UserError(fmt::format("Failed to create table: {}", why));
  }
  for (const char* sql : kIndexes) sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  std::lock_guard lock(db_mu_);
  if (db_) sqlite3_close_v2(db_);
  db_ = db;
  folder_ = path.parent_path();
  unavailable_.reset();
}

// The reason is kept only while no connection is open, so a failed reopening does not mark a
// working log unavailable.
void ActivityLog::mark_unavailable(std::string reason) {
  std::lock_guard lock(db_mu_);
  if (!db_) unavailable_ = std::move(reason);
}

std::string ActivityLog::unavailable_text() const {
  std::lock_guard lock(db_mu_);
  if (!unavailable_) return "The activity log is not open.";
  // A disk-full sentence is whole as it is; another reason is the store's own words.
  if (unavailable_->ends_with(": the disk is full.")) return *unavailable_;
  return fmt::format("The activity log could not be opened ({}).", *unavailable_);
}

bool ActivityLog::is_open() const {
  std::lock_guard lock(db_mu_);
  return db_ != nullptr;
}

// The caller holds queue_mu_, which keeps two callers from both starting a thread. The thread
// starts with the first accepted entry, so a process that logs nothing never has one.
void ActivityLog::start_writer_locked() {
  if (!writer_.joinable()) writer_ = std::thread([this] { writer_loop(); });
}

// try_enqueue answers with the reason for a refusal, so no answer means the entry was accepted.
// Accepted does not yet mean written.
bool ActivityLog::enqueue(ActivityLogEntry entry) { return !try_enqueue(std::move(entry)); }

std::optional<std::string> ActivityLog::save(ActivityLogEntry entry) {
  std::uint64_t failures_before = 0;
  {
    // The count is taken before the entry is queued; taken later, it could already include this
    // entry's failure, and the comparison below would miss it.
    std::lock_guard lock(failure_mu_);
    failures_before = write_failures_;
  }
  if (auto refusal = try_enqueue(std::move(entry))) return refusal;
  flush();
  std::lock_guard lock(failure_mu_);
  if (write_failures_ != failures_before) return last_write_failure_;
  return std::nullopt;
}

// Waits up to room_wait for a place in a full queue. Answers none when the entry was accepted,
// otherwise the reason it was not.
std::optional<std::string> ActivityLog::try_enqueue(ActivityLogEntry entry) {
  if (!is_open()) return unavailable_text();  // start-up has reported the database unavailable
  bool full = false;
  bool first_refusal = false;
  {
    std::unique_lock lock(queue_mu_);
    auto room = [this] { return stopping_ || queue_.size() < limits_.queue_capacity; };
    if (!room()) room_cv_.wait_for(lock, limits_.room_wait, room);
    if (stopping_) return std::string("The activity log is closing.");
    if (queue_.size() >= limits_.queue_capacity) {
      full = true;
      first_refusal = !overflow_logged_;
      overflow_logged_ = true;
    } else {
      queue_.push_back(std::move(entry));
      // Counted under the same lock as the push, so a flush that starts afterwards waits for this
      // entry as well.
      ++accepted_;
      start_writer_locked();
    }
  }
  if (full) {
    // One line for each stretch of refusals: until the queue has drained, the reason holds.
    if (first_refusal) {
      // Logged after queue_mu_ is released, so the file write does not hold up the writer. The
      // entry can still be read here because only the accepting branch moves from it.
      write_app_log(AppLogLevel::Error, "activity",
                    fmt::format("Activity log entry not saved: the writer had no room for it within {} ms ({} {} "
                                "at {}); further entries are refused until it catches up.",
                                limits_.room_wait.count(), entry.action_type, entry.bucket_name, entry.timestamp));
    }
    return fmt::format("The activity log's writer had no room for it within {} ms.", limits_.room_wait.count());
  }
  queue_cv_.notify_one();
  return std::nullopt;
}

// Waits for what has been accepted up to now: with accepted_ at 12 and settled_ at 9 it returns
// once settled_ reaches 12, however many entries arrive meanwhile. Never call it on the writer
// thread or while holding db_mu_, as the writer could then not go on.
void ActivityLog::flush() const {
  std::unique_lock lock(queue_mu_);
  const std::uint64_t target = accepted_;
  settled_cv_.wait(lock, [&] { return settled_ >= target; });
}

void ActivityLog::writer_loop() {
  std::unique_lock lock(queue_mu_);
  for (;;) {
    queue_cv_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, nothing left
    // At least one entry is taken even if batch_size is 0, or the loop would spin without
    // progress. With a batch size of 100, 250 waiting entries go as 100, 100 and 50.
    const std::size_t n = std::min(queue_.size(), std::max<std::size_t>(limits_.batch_size, 1));
    std::vector<ActivityLogEntry> batch;
    batch.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      batch.push_back(std::move(queue_.front()));
      queue_.pop_front();
    }
    // The lock is dropped for the database work, so callers can queue entries while a slow write
    // runs. Places are already free at this point, hence the wake-up before the insert.
    lock.unlock();
    room_cv_.notify_all();
    insert_batch(batch);
    lock.lock();
    // Entries that could not be saved count as settled too; otherwise flush would wait for them
    // forever.
    settled_ += n;
    // The queue has drained, so the next stretch of refusals gets its own log line.
    if (queue_.empty()) overflow_logged_ = false;
    settled_cv_.notify_all();
  }
}

// The caller holds db_mu_. Answers SQLITE_DONE when the row was inserted, otherwise SQLite's code
// with its message in error.
int ActivityLog::try_insert(const ActivityLogEntry& e, std::string& error) {
  Statement st(db_, kInsert);
  if (!st.ok()) {
    error = st.error();
    return sqlite3_errcode(db_);
  }
  const int bound[] = {st.bind(1, e.timestamp),          st.bind(2, e.connection_id),
                       st.bind(3, e.provider),           st.bind(4, e.bucket_name),
                       st.bind(5, e.action_type),        st.bind(6, e.object_path_before),
                       st.bind(7, e.object_path_after),  st.bind(8, e.status),
                       st.bind(9, e.error_message),      st.bind(10, e.file_size),
                       st.bind(11, e.source)};
  for (const int rc : bound) {
    if (rc != SQLITE_OK) {
      // The text comes from the code itself, because a later bind may have replaced the
      // connection's message.
      error = sqlite3_errstr(rc);
      return rc;
    }
  }
  const int rc = sqlite3_step(st.get());
  if (rc != SQLITE_DONE) error = st.error();
  return rc;
}

// The caller holds db_mu_. SQLITE_DONE means the transaction was committed without the rows listed
// in refused; any other code means no row of this batch was kept and refused is empty.
int ActivityLog::try_batch(const std::vector<ActivityLogEntry>& entries, std::string& error,
                           std::vector<std::pair<std::size_t, std::string>>& refused) {
  auto exec = [this, &error](const char* sql) {
    char* err = nullptr;
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &err);
    if (rc != SQLITE_OK) error = err ? err : sqlite3_errmsg(db_);
    sqlite3_free(err);
    return rc;
  };
  // IMMEDIATE takes the write lock at once, so a lock held elsewhere shows here, before any row.
  if (const int rc = exec("BEGIN IMMEDIATE"); rc != SQLITE_OK) return rc;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::string why;
    const int rc = try_insert(entries[i], why);
    if (rc == SQLITE_DONE) continue;
    // A lock conflict concerns the whole batch, so everything is undone and insert_batch can try
    // all rows again without storing any twice.
    if (is_lock_code(rc)) {
      error = why;
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      refused.clear();
      return rc;
    }
    refused.emplace_back(i, std::move(why));  // this row only; the others stay in the transaction
  }
  if (const int rc = exec("COMMIT"); rc != SQLITE_OK) {
    // A failed COMMIT can leave the transaction open, and the next BEGIN would then fail.
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    refused.clear();
    return rc;
  }
  return SQLITE_DONE;
}

// Takes db_mu_ and failure_mu_ one after the other, never together. insert_batch calls it only
// after releasing db_mu_.
void ActivityLog::log_not_saved(const ActivityLogEntry& e, const std::string& given) const {
  // SQLite's own words for SQLITE_FULL become the sentence every store gives a full disk.
  std::filesystem::path folder;
  {
    std::lock_guard lock(db_mu_);
    folder = folder_;
  }
  const std::string why = given.find("database or disk is full") != std::string::npos && !folder.empty()
                              ? disk_full_text(folder)
                              : given;
  {
    std::lock_guard lock(failure_mu_);
    // save compares this count before and after its wait to learn of a failure.
    ++write_failures_;
    last_write_failure_ = why;
  }
  write_app_log(AppLogLevel::Error, "activity",
                fmt::format("Activity log entry not saved: {} ({} {} at {})", why, e.action_type, e.bucket_name,
                            e.timestamp));
}

// Answers how many rows were stored. Only lock conflicts are tried again, up to busy_tries
// attempts; another error ends the batch at once.
std::size_t ActivityLog::insert_batch(const std::vector<ActivityLogEntry>& entries) {
  if (entries.empty()) return 0;
  const int tries = std::max(limits_.busy_tries, 1);
  for (int attempt = 1;; ++attempt) {
    std::string error;
    std::vector<std::pair<std::size_t, std::string>> refused;
    int rc = SQLITE_OK;
    {
      // Held for one attempt only, so reads can get in during the pause and while failures are
      // logged.
      std::lock_guard lock(db_mu_);
      if (!db_) return 0;  // start-up has already reported the database unavailable
      rc = try_batch(entries, error, refused);
      // A file SQLite could not grow (its journal, its shared memory) fails as an I/O error; the
      // system's errno tells a full disk.
      if (rc != SQLITE_DONE && no_room(sqlite3_system_errno(db_))) error = sqlite3_errstr(SQLITE_FULL);
    }
    if (rc == SQLITE_DONE) {
      for (const auto& [i, why] : refused) log_not_saved(entries[i], why);
      return entries.size() - refused.size();
    }
    if (!is_lock_code(rc) || attempt >= tries) {
      // A failed batch of 25 gives ten named lines and then one line for the 15 others.
      for (std::size_t i = 0; i < std::min(entries.size(), kNamedFailures); ++i) log_not_saved(entries[i], error);
      if (entries.size() > kNamedFailures) {
        write_app_log(AppLogLevel::Error, "activity",
                      fmt::format("Activity log entries not saved: {} more for the same reason",
                                  entries.size() - kNamedFailures));
      }
      return 0;
    }
    limits_.pause(limits_.busy_pause);
  }
}

// Writes on the calling thread, past the queue, so it may land before entries queued earlier.
bool ActivityLog::insert(const ActivityLogEntry& e) { return insert_batch({e}) == 1; }

std::vector<ActivityLogEntry> ActivityLog::query(const ActivityLogFilters& f, std::optional<std::int64_t> limit,
                                                 std::optional<std::int64_t> offset) const {
  // Must come before db_mu_ is taken: the writer needs that lock to settle its batch, and waiting
  // for it while holding the lock would never end.
  flush();
  std::lock_guard lock(db_mu_);
  if (!db_) throw UserError(kDatabaseNotInitialized);

  // The constant condition lets every filter below add its text starting with AND. The column
  // order must match the indexes read in the row loop.
  std::string sql =
      "SELECT id, timestamp, connection_id, provider, bucket_name, action_type, object_path_before, "
      "object_path_after, status, error_message, file_size, source FROM activity_log WHERE 1=1";
  // Filter values are bound, never pasted into the SQL. They must be added in the order of their
  // question marks, so the search adds its pattern twice.
  std::vector<std::string> values;
  auto equal = [&](const std::optional<std::string>& v, const char* condition) {
    if (!v) return;
    sql += condition;
    values.push_back(*v);
  };
  equal(f.connection_id, " AND connection_id = ?");
  equal(f.bucket, " AND bucket_name = ?");
  equal(f.action_type, " AND action_type = ?");
  equal(f.status, " AND status = ?");
  // Dates are compared as text, which works because the stored timestamps share one layout and are
  // all UTC. A whole second also sorts before its fractions, as "+" comes before "." in ASCII.
  equal(f.start_date, " AND timestamp >= ?");
  equal(f.end_date, " AND timestamp <= ?");
  if (f.search) {
    sql += " AND (object_path_before LIKE ? OR object_path_after LIKE ?)";
    values.push_back("%" + *f.search + "%");
    values.push_back("%" + *f.search + "%");
  }
  sql += " ORDER BY timestamp DESC";
  if (limit || offset) {
    // SQLite needs a LIMIT before an OFFSET and reads -1 as no limit: an offset of 20 alone gives
    // "LIMIT -1 OFFSET 20", and limit 50 with offset -3 gives "LIMIT 50 OFFSET 0".
    const std::int64_t lim = limit && *limit >= 0 ? *limit : -1;
    sql += fmt::format(" LIMIT {}", lim);
    if (offset) sql += fmt::format(" OFFSET {}", std::max<std::int64_t>(*offset, 0));
  }

  Statement st(db_, sql);
  if (!st.ok()) throw UserError(fmt::format("Failed to prepare query: {}", st.error()));
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (st.bind(static_cast<int>(i + 1), values[i]) != SQLITE_OK) {
      throw UserError(fmt::format("Failed to query: {}", st.error()));
    }
  }
  std::vector<ActivityLogEntry> rows;
  RowReader r{st.get()};
  for (;;) {
    const int rc = sqlite3_step(st.get());
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) throw UserError(fmt::format("Failed to collect results: {}", st.error()));
    ActivityLogEntry e;
    e.id = r.optional_int(0, "id");
    e.timestamp = r.text(1, "timestamp");
    e.connection_id = r.text(2, "connection_id");
    e.provider = r.text(3, "provider");
    e.bucket_name = r.text(4, "bucket_name");
    e.action_type = r.text(5, "action_type");
    e.object_path_before = r.optional_text(6);
    e.object_path_after = r.optional_text(7);
    e.status = r.text(8, "status");
    e.error_message = r.optional_text(9);
    e.file_size = r.optional_int(10, "file_size");
    e.source = r.text(11, "source");
    rows.push_back(std::move(e));
  }
  return rows;
}

// Waits for the queue first, so that entries accepted before the call are deleted too instead of
// being written just after it.
void ActivityLog::clear(const std::optional<std::string>& connection_id, const std::optional<std::string>& before_date) {
  flush();
  std::lock_guard lock(db_mu_);
  if (!db_) throw UserError(kDatabaseNotInitialized);
  // With neither argument this stays unconditional and removes every row.
  std::string sql = "DELETE FROM activity_log WHERE 1=1";
  if (connection_id) sql += " AND connection_id = ?";
  // Strictly earlier, as text: a bare date such as 2026-01-02 keeps that whole day, since its
  // timestamps are longer and sort after it.
  if (before_date) sql += " AND timestamp < ?";
  Statement st(db_, sql);
  if (!st.ok()) throw UserError(fmt::format("Failed to clear log: {}", st.error()));
  // The places are unnumbered, so the index moves on only for a condition that was added, in the
  // order used above.
  int i = 1;
  if (connection_id) st.bind(i++, *connection_id);
  if (before_date) st.bind(i++, *before_date);
  if (sqlite3_step(st.get()) != SQLITE_DONE) throw UserError(fmt::format("Failed to clear log: {}", st.error()));
}

// Built on first use, once even when threads race for it. Its destructor at normal process exit
// writes out what is still queued.
ActivityLog& activity_log() {
  static ActivityLog log;
  return log;
}

// Does not pass the failure on: the program runs without a log, and the reason is kept for callers
// whose entries are then refused.
void open_activity_log() {
  try {
    activity_log().open(migrate_legacy_file("activity.db", legacy_data_dirs()));
  } catch (const std::exception& e) {
    write_app_log(AppLogLevel::Error, "activity", fmt::format("Activity log database unavailable: {}", e.what()));
    activity_log().mark_unavailable(e.what());
  }
}

namespace {
ActivityLogEntry entry_made_now(std::string connection_id, std::string provider, std::string bucket_name,
                                std::string action_type, std::optional<std::string> path_before,
                                std::optional<std::string> path_after, std::string status,
                                std::optional<std::string> error_message, std::optional<std::int64_t> file_size) {
  ActivityLogEntry e;
  e.timestamp = activity_timestamp(std::chrono::system_clock::now());
  e.connection_id = std::move(connection_id);
  e.provider = std::move(provider);
  e.bucket_name = std::move(bucket_name);
  e.action_type = std::move(action_type);
  e.object_path_before = std::move(path_before);
  e.object_path_after = std::move(path_after);
  e.status = std::move(status);
  e.error_message = std::move(error_message);
  e.file_size = file_size;
  e.source = "Calderix";
  // Failure texts come from AWS, tools and the pages, and may quote what they were given.
  if (e.error_message) e.error_message = redact_secrets(*e.error_message);
  return e;
}
}  // namespace

// Does not wait for the write. False covers a disabled log, an empty connection id and a refused
// entry; a later write failure shows only in the application log.
bool record_activity_log_entry(std::string connection_id, std::string provider, std::string bucket_name,
                               std::string action_type, std::optional<std::string> path_before,
                               std::optional<std::string> path_after, std::string status,
                               std::optional<std::string> error_message, std::optional<std::int64_t> file_size,
                               bool enabled) {
  if (!enabled || connection_id.empty()) return false;
  return activity_log().enqueue(entry_made_now(std::move(connection_id), std::move(provider), std::move(bucket_name),
                                               std::move(action_type), std::move(path_before), std::move(path_after),
                                               std::move(status), std::move(error_message), file_size));
}

// Waits until the entry has been written. False means only that logging is off or the connection
// id is empty; a refusal or write failure throws.
bool save_activity_log_entry(std::string connection_id, std::string provider, std::string bucket_name,
                             std::string action_type, std::optional<std::string> path_before,
                             std::optional<std::string> path_after, std::string status,
                             std::optional<std::string> error_message, std::optional<std::int64_t> file_size,
                             bool enabled) {
  if (!enabled || connection_id.empty()) return false;
  auto refusal = activity_log().save(entry_made_now(std::move(connection_id), std::move(provider),
                                                    std::move(bucket_name), std::move(action_type),
                                                    std::move(path_before), std::move(path_after), std::move(status),
                                                    std::move(error_message), file_size));
  if (refusal) throw UserError(fmt::format("The activity entry was not saved. {}", *refusal));
  return true;
}

// Takes an entry its caller has filled in, keeping its timestamp as given. Unlike the functions
// above, it does not test for a disabled log or an empty connection id.
bool spawn_activity_log_insert(ActivityLogEntry entry) {
  // Failure texts come from AWS, tools and the pages, and may quote what they were given.
  if (entry.error_message) entry.error_message = redact_secrets(*entry.error_message);
  return activity_log().enqueue(std::move(entry));
}

std::string export_activity_csv(const std::vector<ActivityLogEntry>& rows) {
  std::string out = "Timestamp,Connection ID,Provider,Bucket,Action,Path Before,Path After,Status,Error,File Size\n";
  for (const auto& e : rows) {
    // Fields follow the header's order. The file size skips csv_text, as a plain number needs no
    // quoting; an absent one leaves the field empty.
    out += fmt::format("{},{},{},{},{},{},{},{},{},{}\n", csv_text(e.timestamp), csv_text(e.connection_id),
                       csv_text(e.provider), csv_text(e.bucket_name), csv_text(e.action_type),
                       csv_text(e.object_path_before), csv_text(e.object_path_after), csv_text(e.status),
                       csv_text(e.error_message), e.file_size ? std::to_string(*e.file_size) : std::string());
  }
  return out;
}

std::string export_activity_json(const std::vector<ActivityLogEntry>& rows) {
  const Json array = codec::write(rows);
  // A text another program stored with bytes that are not UTF-8 is written with U+FFFD in
  // their place, as the CSV export shows it, rather than failing the whole export.
  try {
    // Two-space indentation, with characters outside ASCII written as they are rather than as
    // escapes.
    return array.dump(2, ' ', false, Json::error_handler_t::replace);
  } catch (const std::exception& e) {
    throw UserError(fmt::format("Failed to serialize to JSON: {}", e.what()));
  }
}

}  // namespace calderix::activity
