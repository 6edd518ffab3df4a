/*
 * Keeps saved connections, console drafts, query history and introspection results in one SQLite
 * database. Opening makes the file private, opens it, creates the tables and then clears the
 * legacy ones. Row reads and writes go through a small statement wrapper that turns SQLite
 * failures into exceptions. One mutex guards the database handle, the clock and the broken flag. A
 * failed statement becomes the operation's own sentence and leaves the store usable, while an
 * unexpected exception marks it broken and later reads and writes are refused.
 */
#include "postgres/storage.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "core/errors.hpp"
#include "core/json/json.hpp"
#include "core/text/white_space.hpp"
#include "postgres/connect_target.hpp"
#include "postgres/legacy_secrets.hpp"
#include "postgres/postgres_texts.hpp"

namespace calderix::postgres {

namespace {

// Runs at every open, so each statement must tolerate what already exists. IF NOT EXISTS leaves an
// existing table as it is: a column changed here does not reach databases made earlier. The UNIQUE
// and PRIMARY KEY constraints also carry the ON CONFLICT clauses below, which SQLite rejects
// without a matching one.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS rds_connections ("
    "id TEXT PRIMARY KEY, target_key TEXT NOT NULL, mode TEXT NOT NULL CHECK (mode IN ('read','write')), "
    "endpoint TEXT NOT NULL, port INTEGER NOT NULL, local_port INTEGER NOT NULL, username TEXT NOT NULL, "
    "database_name TEXT NOT NULL, last_used_at TEXT NOT NULL, UNIQUE (target_key, mode, username));"
    "CREATE TABLE IF NOT EXISTS rds_console_drafts ("
    "target_key TEXT PRIMARY KEY, sql TEXT NOT NULL, updated_at TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS rds_query_history ("
    "id INTEGER PRIMARY KEY, target_key TEXT NOT NULL, mode TEXT NOT NULL, username TEXT NOT NULL, "
    "database_name TEXT NOT NULL, sql TEXT NOT NULL, executed_at TEXT NOT NULL, duration_ms INTEGER NOT NULL, "
    "row_count INTEGER, success INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS rds_introspection_cache ("
    "target_key TEXT NOT NULL, database_name TEXT NOT NULL, objects TEXT NOT NULL, truncated INTEGER NOT NULL, "
    "introspected_at TEXT NOT NULL, PRIMARY KEY (target_key, database_name));"
    // Listing and trimming one target's history walk its rows by id.
    "CREATE INDEX IF NOT EXISTS rds_query_history_target ON rds_query_history(target_key, id);";

// A statement failed: the operation's sentence, and the store stays usable.
struct StatementFailed {};

// Owns one prepared statement and finalizes it on destruction. Parameters count from 1 and columns
// from 0. The binders return *this so that calls chain, also on a temporary, which lives until the
// end of the full expression and so through run().
class Stmt {
 public:
  Stmt(sqlite3* db, const char* sql) {
    // The destructor does not run when a constructor throws, but nothing leaks: SQLite leaves the
    // pointer null when it cannot prepare.
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) throw StatementFailed{};
  }
  ~Stmt() { sqlite3_finalize(stmt_); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  Stmt& text(int i, const std::string& s) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once. Callers rely on it: save_connection
    // binds the temporary from now_text() in one statement and runs the insert in the next.
    check(sqlite3_bind_text(stmt_, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT));
    return *this;
  }
  Stmt& integer(int i, std::int64_t v) {
    check(sqlite3_bind_int64(stmt_, i, v));
    return *this;
  }
  Stmt& null(int i) {
    check(sqlite3_bind_null(stmt_, i));
    return *this;
  }
  // True while there is a row.
  bool step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw StatementFailed{};
  }
  // A write takes effect when it is stepped, so this steps to the end and drops any rows.
  void run() {
    while (step()) {
    }
  }

  // The type is checked before the value is read, because sqlite3_column_text would convert a
  // number silently; here a number or NULL fails the statement. The length is asked for after the
  // text, so it belongs to the text form and embedded NUL bytes are kept.
  std::string col_text(int i) const {
    if (sqlite3_column_type(stmt_, i) != SQLITE_TEXT) throw StatementFailed{};
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
    return std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt_, i)));
  }
  // Only NULL gives no value; text or a real number in the column is a failure.
  std::optional<std::int64_t> col_optional_int(int i) const {
    int type = sqlite3_column_type(stmt_, i);
    if (type == SQLITE_NULL) return std::nullopt;
    if (type != SQLITE_INTEGER) throw StatementFailed{};
    return sqlite3_column_int64(stmt_, i);
  }
  std::int64_t col_int(int i) const {
    auto v = col_optional_int(i);
    if (!v) throw StatementFailed{};
    return *v;
  }
  std::uint16_t col_port(int i) const {
    auto v = col_int(i);
    // SQLite integers have 64 bits; without this check 65536 would turn into port 0 in the cast.
    if (v < 0 || v > 65535) throw StatementFailed{};
    return static_cast<std::uint16_t>(v);
  }

 private:
  static void check(int rc) {
    if (rc != SQLITE_OK) throw StatementFailed{};
  }
  sqlite3_stmt* stmt_ = nullptr;
};

// Runs one or more statements separated by semicolons and reports failure by its result, not by
// StatementFailed. The message can still be read with sqlite3_errmsg.
bool exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// These two words are the ones the CHECK on rds_connections.mode accepts.
const char* mode_text(AccessMode mode) { return mode == AccessMode::Write ? "write" : "read"; }

void check_key(const std::string& key) {
  if (auto e = validate_target_key(key)) throw UserError(*e);
}

// The file is made before SQLite sees it, so the statements it keeps (passwords typed in ALTER
// ROLE among them) are never readable by others; one made earlier with a wider mode is narrowed.
// SQLite gives its -wal and -shm files the mode of the database file.
bool make_private_file(const std::string& path) {
  // O_NOFOLLOW makes a symbolic link as the last path component an error, so the mode change below
  // does not land on the file it points to.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  // The mode given to open applies only when the file is created, so an existing file needs this
  // call.
  bool ok = ::fchmod(fd, 0600) == 0;
  ::close(fd);
  return ok;
}

// Deletes the keyring items that the legacy tables name, then drops those tables. Whatever fails
// leaves the tables for the next start.
void clean_up_legacy(sqlite3* db, LegacySecrets& secrets) {
  try {
    {
      // The inner blocks finalize each SELECT before the tables are dropped; SQLite refuses DROP
      // TABLE while a statement is still reading.
      Stmt exists(db,
                  "SELECT EXISTS(SELECT 1 FROM sqlite_master WHERE type='table' AND name='postgres_aliases')");
      if (!exists.step() || exists.col_int(0) == 0) return;
    }
    std::vector<std::string> ids;
    {
      // UNION removes duplicates, so an id named in both tables is erased once.
      Stmt read(db, "SELECT secret_id FROM postgres_aliases UNION SELECT secret_id FROM postgres_secret_cleanup");
      while (read.step()) ids.push_back(read.col_text(0));
    }
    const std::string service = legacy_postgres_secret_service();
    for (const auto& id : ids) {
      // The first failure stops the work before the DROP. The next start then goes through the
      // whole list again, including the ids already erased.
      if (!secrets.erase(service, id)) return;
    }
    exec(db,
         "DROP TABLE IF EXISTS postgres_aliases;DROP TABLE IF EXISTS postgres_history;"
         "DROP TABLE IF EXISTS postgres_secret_cleanup;");
  } catch (const StatementFailed&) {
  }
}

}  // namespace

// Writes UTC as ISO 8601 with 0, 3, 6 or 9 fraction digits, the fewest of these that lose nothing.
std::string store_timestamp(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  auto ns = duration_cast<nanoseconds>(t.time_since_epoch()).count();
  auto secs = ns / 1000000000;
  auto frac = ns % 1000000000;
  // Division rounds toward zero, so times before 1970 leave a negative remainder. One nanosecond
  // before the epoch gives secs 0 and frac -1, corrected to -1 and 999999999, that is
  // 23:59:59.999999999 on the day before.
  if (frac < 0) {
    frac += 1000000000;
    --secs;
  }
  std::time_t tt = static_cast<std::time_t>(secs);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  std::string out = buf;
  if (frac != 0) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%09lld", static_cast<long long>(frac));
    std::string f = digits;
    // The longer run of zeros is tested first: 120 ms is "120000000" and becomes "120", while 120
    // µs is "000120000" and becomes "000120".
    if (f.ends_with("000000")) f.resize(3);
    else if (f.ends_with("000")) f.resize(6);
    out += "." + f;
  }
  // list_connections sorts these texts as strings. '+' sorts before '.' and before the digits, so
  // values with different fraction lengths still come out in time order; a "Z" suffix would break
  // that.
  return out + "+00:00";
}

ConnectionStore::ConnectionStore(sqlite3* db) : db_(db), clock_([] { return std::chrono::system_clock::now(); }) {}

ConnectionStore::~ConnectionStore() { sqlite3_close_v2(db_); }

// The caller gets one fixed sentence whatever went wrong; the actual cause goes to `why` when it
// is given. With a null `secrets` the legacy tables are left alone.
std::shared_ptr<ConnectionStore> ConnectionStore::open(const std::string& path, LegacySecrets* secrets,
                                                       std::string* why) {
  const UserError unavailable(texts::kStorageUnavailable);
  auto because = [why](std::string cause) {
    if (why) *why = std::move(cause);
  };
  // c_str() would end at the NUL and name a different file.
  if (path.find('\0') != std::string::npos) {
    because("the path holds a NUL byte");
    throw unavailable;
  }
  const bool in_memory = path == ":memory:";
  // ":memory:" has no file, and a "file:" name is a URI for SQLite to parse, so neither is passed
  // to ::open as a path.
  if (!in_memory && !path.starts_with("file:") && !make_private_file(path)) {
    because(std::strerror(errno));
    throw unavailable;
  }
  sqlite3* db = nullptr;
  // NOMUTEX turns off SQLite's own locking of the connection, so once the store is shared, any use
  // of db_ must hold mu_.
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    // SQLite can hand back a handle even when opening fails. It holds the message, so it is read
    // first and closed after.
    because(db ? sqlite3_errmsg(db) : "out of memory");
    sqlite3_close_v2(db);
    throw unavailable;
  }
  // From here the store owns the handle, and a throw below closes it through the destructor.
  std::shared_ptr<ConnectionStore> store(new ConnectionStore(db));
  // The result is ignored on purpose of availability: without WAL the database keeps its other
  // journal mode and still works.
  if (!in_memory) exec(db, "PRAGMA journal_mode=WAL");
  if (!exec(db, kSchema)) {
    because(sqlite3_errmsg(db));
    throw unavailable;
  }
  if (secrets) clean_up_legacy(db, *secrets);
  return store;
}

void ConnectionStore::set_clock(Clock clock) {
  std::lock_guard lock(mu_);
  clock_ = std::move(clock);
}

// Takes no lock itself: the callers in this file already hold mu_, which also guards clock_. The
// clock runs under that lock, so it must not call back into the store.
std::string ConnectionStore::now_text() const { return store_timestamp(clock_()); }

bool ConnectionStore::is_broken() const {
  std::lock_guard lock(mu_);
  return broken_;
}

// Runs fn with the lock held, so fn must not call a store method that locks. A UserError passes
// through unchanged, a failed statement becomes `sentence`, and anything else, such as
// std::bad_alloc, also sets broken_, which nothing in this file resets.
void ConnectionStore::with_lock(const char* sentence, const std::function<void(sqlite3*)>& fn) {
  std::lock_guard lock(mu_);
  if (broken_) throw UserError(sentence);
  try {
    fn(db_);
  } catch (const UserError&) {
    throw;
  } catch (const StatementFailed&) {
    throw UserError(sentence);
  } catch (...) {
    broken_ = true;
    throw UserError(sentence);
  }
}

// Does its own locking instead of using with_lock because it needs two sentences: one for a store
// already broken, another for a connection that could not be saved.
void ConnectionStore::save_connection(const ConnectRequest& r) {
  std::lock_guard lock(mu_);
  if (broken_) throw UserError(texts::kStorageUnavailable);
  try {
    Stmt st(db_,
            "INSERT INTO rds_connections(id,target_key,mode,endpoint,port,local_port,username,database_name,"
            "last_used_at) VALUES(?,?,?,?,?,?,?,?,?) ON CONFLICT(target_key,mode,username) DO UPDATE SET "
            "endpoint=excluded.endpoint, port=excluded.port, local_port=excluded.local_port, "
            "database_name=excluded.database_name, last_used_at=excluded.last_used_at");
    // The new id is used only for a new row. When the target, mode and user are already saved, the
    // update list leaves id out, so the row keeps the id that callers may hold.
    st.text(1, boost::uuids::to_string(boost::uuids::random_generator()()))
        .text(2, r.target_key)
        .text(3, mode_text(r.mode))
        .text(4, r.host)
        .integer(5, r.port)
        .integer(6, r.local_port)
        .text(7, r.user)
        .text(8, r.database)
        .text(9, now_text());
    st.run();
  } catch (const StatementFailed&) {
    throw UserError(texts::kConnectionNotSaved);
  } catch (...) {
    broken_ = true;
    throw UserError(texts::kConnectionNotSaved);
  }
}

std::vector<SavedConnection> ConnectionStore::list_connections() {
  std::vector<SavedConnection> out;
  with_lock(texts::kSavedConnectionsUnavailable, [&](sqlite3* db) {
    Stmt st(db,
            "SELECT id,target_key,mode,endpoint,port,local_port,username,database_name,last_used_at "
            "FROM rds_connections ORDER BY last_used_at DESC");
    while (st.step()) {
      // One value of the wrong type or a port out of range throws, and the whole listing fails
      // rather than skipping the row.
      out.push_back({st.col_text(0), st.col_text(1), st.col_text(2), st.col_text(3), st.col_port(4), st.col_port(5),
                     st.col_text(6), st.col_text(7), st.col_text(8)});
    }
  });
  return out;
}

void ConnectionStore::delete_connection(const std::string& id) {
  // An id that matches no row is not an error; the delete simply changes nothing.
  with_lock(texts::kDeleteFailed, [&](sqlite3* db) { Stmt(db, "DELETE FROM rds_connections WHERE id=?").text(1, id).run(); });
}

std::optional<std::string> ConnectionStore::load_draft(const std::string& target_key) {
  check_key(target_key);
  std::optional<std::string> out;
  with_lock(texts::kDraftUnavailable, [&](sqlite3* db) {
    Stmt st(db, "SELECT sql FROM rds_console_drafts WHERE target_key=?");
    st.text(1, target_key);
    // No row leaves `out` empty, which means no draft rather than a failure.
    if (st.step()) out = st.col_text(0);
  });
  return out;
}

void ConnectionStore::save_draft(const std::string& target_key, const std::string& sql) {
  check_key(target_key);
  if (sql.size() > kMaxDraftBytes) throw UserError(texts::kDraftTooLarge);
  {
    // Checked apart from the write so that a broken store gives a different sentence from a failed
    // save. The block releases the lock before with_lock takes it again, and with_lock repeats the
    // check in case the store broke in between.
    std::lock_guard lock(mu_);
    if (broken_) throw UserError(texts::kDraftUnavailable);
  }
  with_lock(texts::kDraftNotSaved, [&](sqlite3* db) {
    // A blank draft is stored as no row, so load_draft then returns nothing instead of blank text.
    if (trim_whitespace(sql).empty()) {
      Stmt(db, "DELETE FROM rds_console_drafts WHERE target_key=?").text(1, target_key).run();
      return;
    }
    Stmt(db,
         "INSERT INTO rds_console_drafts(target_key,sql,updated_at) VALUES(?,?,?) ON CONFLICT(target_key) DO "
         "UPDATE SET sql=excluded.sql, updated_at=excluded.updated_at")
        .text(1, target_key)
        .text(2, sql)
        .text(3, now_text())
        .run();
  });
}

// Adds the row, then trims this target's history. No transaction joins the two: if the trim fails,
// the new row stays and the next call trims the surplus.
void ConnectionStore::record_history(const HistoryOwner& owner, const HistoryRow& row) {
  with_lock(texts::kHistoryUnavailable, [&](sqlite3* db) {
    Stmt insert(db,
                "INSERT INTO rds_query_history(target_key,mode,username,database_name,sql,executed_at,duration_ms,"
                "row_count,success) VALUES(?,?,?,?,?,?,?,?,?)");
    insert.text(1, owner.target_key)
        .text(2, mode_text(owner.mode))
        .text(3, owner.user)
        .text(4, owner.database)
        .text(5, row.sql)
        .text(6, now_text())
        .integer(7, std::chrono::duration_cast<std::chrono::milliseconds>(row.elapsed).count());
    // NULL keeps "no row count" distinct from a count of 0, and list_history reads it back as an
    // empty optional.
    if (row.row_count) insert.integer(8, *row.row_count);
    else insert.null(8);
    insert.integer(9, row.success ? 1 : 0).run();
    // The numbered parameter ?1 serves both places with one binding. With ids 1 to 4 and a limit
    // of 3, the inner query keeps 4, 3 and 2, and row 1 goes. Ordering by id rather than time
    // keeps a clock change from affecting which rows stay.
    Stmt(db,
         "DELETE FROM rds_query_history WHERE target_key=?1 AND id NOT IN (SELECT id FROM rds_query_history WHERE "
         "target_key=?1 ORDER BY id DESC LIMIT ?2)")
        .text(1, owner.target_key)
        .integer(2, kHistoryKeptPerTarget)
        .run();
  });
}

std::vector<QueryHistoryEntry> ConnectionStore::list_history(const std::string& target_key) {
  check_key(target_key);
  std::vector<QueryHistoryEntry> out;
  with_lock(texts::kHistoryUnavailable, [&](sqlite3* db) {
    Stmt st(db,
            "SELECT id,mode,username,database_name,sql,executed_at,duration_ms,row_count,success "
            "FROM rds_query_history WHERE target_key=? ORDER BY id DESC LIMIT ?");
    st.text(1, target_key).integer(2, kHistoryListed);
    while (st.step()) {
      out.push_back({st.col_int(0), st.col_text(1), st.col_text(2), st.col_text(3), st.col_text(4), st.col_text(5),
                     st.col_int(6), st.col_optional_int(7), st.col_int(8) != 0});
    }
  });
  return out;
}

void ConnectionStore::save_introspection(const std::string& target_key, const std::string& database,
                                         const IntrospectionResult& result) {
  std::string objects;
  // Serialized before the lock is taken, so the work does not hold up other callers, and an
  // encoding error does not reach the catch-all in with_lock that would mark the store broken.
  try {
    objects = codec::to_compact(codec::write(result.objects));
  } catch (const std::exception&) {
    throw UserError(texts::kIntrospectionNotSaved);
  }
  with_lock(texts::kIntrospectionNotSaved, [&](sqlite3* db) {
    Stmt(db,
         "INSERT INTO rds_introspection_cache(target_key,database_name,objects,truncated,introspected_at) "
         "VALUES(?,?,?,?,?) ON CONFLICT(target_key,database_name) DO UPDATE SET objects=excluded.objects, "
         "truncated=excluded.truncated, introspected_at=excluded.introspected_at")
        .text(1, target_key)
        .text(2, database)
        .text(3, objects)
        .integer(4, result.truncated ? 1 : 0)
        .text(5, result.introspected_at)
        .run();
  });
}

std::optional<IntrospectionResult> ConnectionStore::load_introspection(const std::string& target_key,
                                                                       const std::string& database) {
  check_key(target_key);
  // Doubles as the found flag: it stays empty when there is no row.
  std::optional<std::string> objects;
  IntrospectionResult out;
  with_lock(texts::kSavedIntrospectionUnavailable, [&](sqlite3* db) {
    Stmt st(db,
            "SELECT objects, truncated, introspected_at FROM rds_introspection_cache WHERE target_key=? AND "
            "database_name=?");
    st.text(1, target_key).text(2, database);
    if (!st.step()) return;
    objects = st.col_text(0);
    out.truncated = st.col_int(1) != 0;
    out.introspected_at = st.col_text(2);
  });
  if (!objects) return std::nullopt;
  // Decoded after the lock is released, so unreadable text counts as a missing cache entry and
  // leaves the store usable.
  try {
    out.objects = codec::read_text<std::vector<DbObject>>(*objects);
  } catch (const std::exception&) {
    return std::nullopt;  // text that does not read counts as nothing saved
  }
  return out;
}

}  // namespace calderix::postgres
