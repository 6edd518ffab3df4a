/*
 * Checks the activity log from its small helpers up to the commands that reach it through the
 * dispatcher. Entries go in through enqueue or save and are read back with query or with the
 * sqlite3 tool, which sees the file as another process would. Because enqueue hands the entry to a
 * background writer, a look at the file from outside comes after a flush, a query or a clear. The
 * command tests share the process-wide log; the other tests that store entries open their own in a
 * temporary home.
 */
#include "activity/activity_log.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "core/files/data_folders.hpp"
#include "core/json/json_reader.hpp"
#include "support/command_harness.hpp"
#include "support/secret_shapes.hpp"
#include "support/temp_home.hpp"

namespace calderix::activity::activity_log_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using testing::CommandHarness;
using testing::ReplyProbe;
using testing::TempHome;

// Runs the sqlite3 command-line tool on the database and answers its output.
std::string sqlite(const fs::path& db, const std::string& sql) {
  // The SQL goes through a file, so its quotes do not have to survive the shell.
  const fs::path script = db.parent_path() / "query.sql";
  // List mode joins columns with "|", and the null value setting tells NULL from an empty text.
  // The temporary stream closes at the end of this statement, so the script is complete before the
  // tool reads it.
  std::ofstream(script) << ".mode list\n.nullvalue NULL\n" << sql << "\n";
  // Error output joins the normal output, so a failing statement shows up in the compared text.
  const std::string cmd = "sqlite3 -batch '" + db.string() + "' < '" + script.string() + "' 2>&1";
  std::string out;
  FILE* pipe = ::popen(cmd.c_str(), "r");
  if (!pipe) return "popen failed";
  std::array<char, 4096> buf{};
  while (auto n = std::fread(buf.data(), 1, buf.size(), pipe)) out.append(buf.data(), n);
  ::pclose(pipe);
  return out;
}

// Provider, bucket and status are fixed; what is not set here keeps its default, which is why rows
// are expected with the source "Calderix" and without an error or a file size.
ActivityLogEntry entry(std::string ts, std::string conn, std::string action, std::optional<std::string> before = {},
                       std::optional<std::string> after = {}) {
  ActivityLogEntry e;
  e.timestamp = std::move(ts);
  e.connection_id = std::move(conn);
  e.provider = "aws";
  e.bucket_name = "bucket";
  e.action_type = std::move(action);
  e.object_path_before = std::move(before);
  e.object_path_after = std::move(after);
  e.status = "success";
  return e;
}

TEST(ActivityTimestamp, FractionDigitsAsNeeded) {
  const auto base = sys_days{year{2026} / 3 / 4} + hours{5} + minutes{6} + seconds{7};
  // A whole second has no fraction; otherwise the digits come in groups of three: 250 ms needs
  // three, 1 µs six and 5 ns nine.
  EXPECT_EQ(activity_timestamp(base), "2026-03-04T05:06:07+00:00");
  EXPECT_EQ(activity_timestamp(base + milliseconds{250}), "2026-03-04T05:06:07.250+00:00");
  EXPECT_EQ(activity_timestamp(base + microseconds{1}), "2026-03-04T05:06:07.000001+00:00");
  EXPECT_EQ(activity_timestamp(base + nanoseconds{5}), "2026-03-04T05:06:07.000000005+00:00");
}

TEST(EpochMillis, ConvertsAndRefusesOverflow) {
  // The nanoseconds count forward even before the epoch: -2000 ms plus 500 ms is -1500 ms.
  EXPECT_EQ(epoch_millis(-2, 500'000'000), -1500);
  // Parts of a millisecond are cut off, not rounded, so this is 1999 and not 2000.
  EXPECT_EQ(epoch_millis(1, 999'999'999), 1999);
  // The largest number of whole seconds that fits: 9223372036854775 s gives 9223372036854775000
  // ms, which leaves room for 807 ms more.
  EXPECT_EQ(epoch_millis(std::numeric_limits<std::int64_t>::max() / 1000, 0),
            std::numeric_limits<std::int64_t>::max() / 1000 * 1000);
  // Here the multiplication by 1000 already overflows.
  EXPECT_EQ(epoch_millis(std::numeric_limits<std::int64_t>::max(), 0), std::nullopt);
  // Here the multiplication fits, but adding 999 ms exceeds the 807 ms left, so the addition needs
  // its own check.
  EXPECT_EQ(epoch_millis(std::numeric_limits<std::int64_t>::max() / 1000, 999'000'000), std::nullopt);
}

// The member order matters: the home exists before the path and the log that use it, and the log
// is destroyed before the home that holds its file.
struct ActivityStore : ::testing::Test {
  TempHome home;
  fs::path db = home.root() / "activity.db";
  ActivityLog log;
  ActivityStore() { log.open(db); }
  // The answer of enqueue is dropped; tests that use this helper look at the stored rows instead.
  void add(const ActivityLogEntry& e) { log.enqueue(e); }
};

TEST_F(ActivityStore, CreatesTheTableAndIndexes) {
  EXPECT_EQ(sqlite(db, "SELECT name FROM sqlite_master WHERE type='index' AND name LIKE 'idx_%' ORDER BY name;"),
            "idx_action\nidx_connection\nidx_status\nidx_timestamp\n");
  EXPECT_NE(sqlite(db, ".schema activity_log").find("source TEXT DEFAULT 'Calderix'"), std::string::npos);
  // WAL mode is recorded in the database file, so a separate process sees it too.
  EXPECT_EQ(sqlite(db, "PRAGMA journal_mode;"), "wal\n");
}

TEST_F(ActivityStore, InsertsThroughTheWriterWithNullsForAbsentValues) {
  add(entry("2026-01-01T00:00:00+00:00", "c1", "upload"));
  auto full = entry("2026-01-02T00:00:00+00:00", "c1", "move", "a/b", "a/c");
  full.error_message = "denied";
  // A negative size is stored as given; the log does not judge the number.
  full.file_size = -5;
  add(full);
  log.flush();
  // Ids 1 and 2 also show that the writer stores entries in the order they were queued.
  EXPECT_EQ(sqlite(db, "SELECT id, timestamp, connection_id, provider, bucket_name, action_type, object_path_before, "
                       "object_path_after, status, error_message, file_size, source, metadata FROM activity_log ORDER BY id;"),
            "1|2026-01-01T00:00:00+00:00|c1|aws|bucket|upload|NULL|NULL|success|NULL|NULL|Calderix|NULL\n"
            "2|2026-01-02T00:00:00+00:00|c1|aws|bucket|move|a/b|a/c|success|denied|-5|Calderix|NULL\n");
}

TEST_F(ActivityStore, QueryFiltersOrderAndPaging) {
  add(entry("2026-01-01T10:00:00+00:00", "c1", "upload", std::nullopt, "docs/abc.txt"));
  add(entry("2026-01-02T10:00:00+00:00", "c1", "delete", "docs/ABC.txt"));
  add(entry("2026-01-03T10:00:00+00:00", "c2", "upload", std::nullopt, "img/x.png"));
  add(entry("2026-01-04T10:00:00+00:00", "c2", "rename"));
  log.flush();
  // The four entries get ids 1 to 4 in the order added, so a list of ids shows both which entries
  // matched and how they were sorted.
  auto ids = [&](ActivityLogFilters f, std::optional<std::int64_t> limit = {}, std::optional<std::int64_t> offset = {}) {
    std::vector<std::int64_t> out;
    for (const auto& e : log.query(f, limit, offset)) out.push_back(*e.id);
    return out;
  };
  using V = std::vector<std::int64_t>;
  // Without filters the newest entry comes first.
  EXPECT_EQ(ids({}), (V{4, 3, 2, 1}));
  EXPECT_EQ(ids({.connection_id = "c1"}), (V{2, 1}));
  EXPECT_EQ(ids({.action_type = "upload"}), (V{3, 1}));
  // An empty text is a filter of its own, not a missing one: no entry has an empty bucket name.
  EXPECT_EQ(ids({.bucket = ""}), V{});
  // As text, a bare date sorts before the timestamps of that day, so as a start it takes in the
  // whole day, entry 2 included.
  EXPECT_EQ(ids({.start_date = "2026-01-02"}), (V{4, 3, 2}));
  EXPECT_EQ(ids({.end_date = "2026-01-03"}), (V{2, 1}));  // a bare date ends before that day's entries
  // Entry 1 matches by its path after and entry 2 by its path before, so both columns are
  // searched.
  EXPECT_EQ(ids({.search = "a_c"}), (V{2, 1}));           // "_" matches any one character, case-insensitively
  EXPECT_EQ(ids({.search = ""}), (V{3, 2, 1}));           // only entries with a path
  // The quote is searched for as plain text; the count at the end of the test shows the table
  // still there with its four rows.
  EXPECT_EQ(ids({.search = "'; DROP TABLE activity_log; --"}), V{});
  EXPECT_EQ(ids({}, 2, 0), (V{4, 3}));
  EXPECT_EQ(ids({}, 2, 2), (V{2, 1}));
  // As in SQLite, a negative limit means no limit and a negative offset means none.
  EXPECT_EQ(ids({}, -1, -3), (V{4, 3, 2, 1}));
  // An offset works without a limit: it skips 4, 3 and 2 and leaves 1.
  EXPECT_EQ(ids({}, std::nullopt, 3), V{1});
  EXPECT_EQ(sqlite(db, "SELECT count(*) FROM activity_log;"), "4\n");
}

TEST_F(ActivityStore, ClearRestrictsByConnectionAndDate) {
  add(entry("2026-01-01T00:00:00+00:00", "c1", "upload"));
  add(entry("2026-01-02T00:00:00+00:00", "c1", "upload"));
  add(entry("2026-01-03T00:00:00+00:00", "c2", "upload"));
  log.flush();
  // The date is exclusive: the c1 entry stamped exactly then stays, the older one goes, and c2 is
  // not touched.
  log.clear(std::string("c1"), std::string("2026-01-02T00:00:00+00:00"));
  EXPECT_EQ(sqlite(db, "SELECT timestamp FROM activity_log ORDER BY id;"),
            "2026-01-02T00:00:00+00:00\n2026-01-03T00:00:00+00:00\n");
  // With neither restriction the whole log is emptied.
  log.clear(std::nullopt, std::nullopt);
  EXPECT_EQ(sqlite(db, "SELECT count(*) FROM activity_log;"), "0\n");
}

TEST_F(ActivityStore, ANullWrittenByAnotherProgramFailsTheRead) {
  // The column's default applies only when the column is left out, so an explicit NULL does get
  // into the table.
  sqlite(db, "INSERT INTO activity_log (timestamp, connection_id, provider, bucket_name, action_type, status, source) "
             "VALUES ('t','c','p','b','a','s',NULL);");
  try {
    log.query({}, std::nullopt, std::nullopt);
    // Reached only if the query accepted the row, which would hide the bad value from the caller.
    FAIL() << "read a NULL source";
  } catch (const UserError& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("Failed to collect results: ")) << e.what();
  }
}

// Reads and deletes right after the writes, with no flush in between: every accepted entry
// counts, however far the writer has got.
TEST_F(ActivityStore, ReadsAndDeletesIncludeEveryAcceptedEntry) {
  constexpr int kEntries = 300;
  for (int i = 0; i < kEntries; ++i) ASSERT_TRUE(log.enqueue(entry("2026-01-01T00:00:00+00:00", "c1", "upload")));
  // The writer may still be busy with these entries, so the query has to wait for what was
  // accepted before it reads.
  EXPECT_EQ(log.query({}, std::nullopt, std::nullopt).size(), std::size_t{kEntries});
  for (int i = 0; i < kEntries; ++i) ASSERT_TRUE(log.enqueue(entry("2026-01-02T00:00:00+00:00", "c2", "upload")));
  // Entries still waiting when clear is called must go as well; if one were written afterwards, c2
  // would show up in the count below.
  log.clear(std::string("c2"), std::nullopt);
  EXPECT_EQ(sqlite(db, "SELECT connection_id, count(*) FROM activity_log GROUP BY connection_id;"), "c1|300\n");
}

// Another connection (another process, such as `--invoke`) holds the write lock while an entry
// is written. The writer tries again after a pause; when the lock outlasts every try the entry
// is reported in the application log.
TEST(ActivityLocked, WriterRetriesWhileAnotherConnectionHoldsTheLock) {
  struct Case {
    const char* name;
    // Pauses are counted from 1, which is why 0 can stand for a lock that is held throughout.
    int released_at_pause;  // 0: never
    std::size_t rows;
    int pauses;
    bool logged;
  };
  // Three tries have two pauses between them, so a release at the second pause is the last that
  // can help, and a lock that stays also costs two pauses.
  const Case cases[] = {
      {"released at the first pause", 1, 1, 1, false},
      {"released at the last pause", 2, 1, 2, false},
      {"never released", 0, 0, 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempHome home;
    const fs::path db = home.root() / "a.db";
    // This handle and the counters below are declared before the log, because its pause callback
    // refers to them and they must outlive it.
    sqlite3* other = nullptr;
    int pauses = 0;
    std::vector<std::chrono::milliseconds> waits;
    // With no busy timeout SQLite reports the lock at once, so the retries seen are the log's own.
    // The callback takes the place of sleeping: it records the wait and can release the lock at a
    // chosen pause, which makes the test independent of timing.
    ActivityLog log(ActivityLogLimits{.busy_timeout_ms = 0,
                                      .busy_tries = 3,
                                      .busy_pause = milliseconds{7},
                                      .pause = [&](milliseconds d) {
                                        waits.push_back(d);
                                        if (++pauses == c.released_at_pause) sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
                                      }});
    // The log sets up its table before the other connection takes the lock; in the other order the
    // set-up itself would run into it.
    log.open(db);
    ASSERT_EQ(sqlite3_open(db.c_str(), &other), SQLITE_OK);
    // IMMEDIATE takes the write lock now; a plain BEGIN would wait until the first write.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    ASSERT_TRUE(log.enqueue(entry("2026-01-01T00:00:00+00:00", "c1", "upload")));
    // The query returns once the writer is done with the entry, so the counts below are final. In
    // WAL mode it can read even while the other connection still holds the write lock.
    EXPECT_EQ(log.query({}, std::nullopt, std::nullopt).size(), c.rows);
    EXPECT_EQ(pauses, c.pauses);
    EXPECT_EQ(waits, std::vector<milliseconds>(static_cast<std::size_t>(c.pauses), milliseconds{7}));
    // Comparing the search result with the flag checks both ways: the error is there when all
    // tries failed and absent when a retry succeeded.
    EXPECT_EQ(home.log_text().find("ERROR [activity] Activity log entry not saved: database is locked (upload bucket at "
                                   "2026-01-01T00:00:00+00:00)") != std::string::npos,
              c.logged)
        << home.log_text();
    // Ends the transaction of the case that was not released. In the other cases it is already
    // committed, and the error from this call is ignored.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
  }
}

// A failure other than a lock is not tried again: it is reported once and the writer goes on.
TEST(ActivityLocked, AFailedWriteIsReportedAndTheNextEntryIsSaved) {
  TempHome home;
  const fs::path db = home.root() / "a.db";
  int pauses = 0;
  ActivityLog log(ActivityLogLimits{.pause = [&](milliseconds) { ++pauses; }});
  log.open(db);
  // The trigger raises a constraint error, not a busy one, and only for the action "bad", so the
  // entry after it can be stored.
  sqlite(db, "CREATE TRIGGER refuse BEFORE INSERT ON activity_log WHEN NEW.action_type = 'bad' "
             "BEGIN SELECT RAISE(ABORT, 'refused by trigger'); END;");
  log.enqueue(entry("2026-01-01T00:00:00+00:00", "c1", "bad"));
  log.enqueue(entry("2026-01-02T00:00:00+00:00", "c1", "upload"));
  const auto rows = log.query({}, std::nullopt, std::nullopt);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].action_type, "upload");
  // No pause means no second try.
  EXPECT_EQ(pauses, 0);
  EXPECT_NE(home.log_text().find("ERROR [activity] Activity log entry not saved: refused by trigger (bad bucket at "),
            std::string::npos)
      << home.log_text();
}

// What the command learns of an entry it saves: nothing once saved, else the sentence of why not.
TEST(ActivitySave, TellsWhyAnEntryWasNotSaved) {
  TempHome home;
  const fs::path db = home.root() / "a.db";
  struct Case {
    std::string name;
    // Brings a new log into the state to be tested: opened, left alone or marked unavailable.
    std::function<void(ActivityLog&)> set_up;
    std::string action;
    std::optional<std::string> refusal;
  };
  const std::vector<Case> cases{
      {"saved", [&](ActivityLog& l) { l.open(db); }, "upload", std::nullopt},
      {"never opened", [](ActivityLog&) {}, "upload", "The activity log is not open."},
      {"start-up found the disk full",
       [](ActivityLog& l) { l.mark_unavailable("Could not write to /data: the disk is full."); }, "upload",
       "Could not write to /data: the disk is full."},
      {"start-up failed otherwise", [](ActivityLog& l) { l.mark_unavailable("Failed to open database: unable to open"); },
       "upload", "The activity log could not be opened (Failed to open database: unable to open)."},
      // SQLite's words for SQLITE_FULL (here from a trigger) are told as every store tells a full disk.
      {"the write found the disk full",
       [&](ActivityLog& l) {
         // The table must exist before a trigger can be put on it, so the log is opened first. The
         // cases share one database file and triggers stay in it, so each trigger reacts to an
         // action of its own.
         l.open(db);
         sqlite(db, "CREATE TRIGGER IF NOT EXISTS full BEFORE INSERT ON activity_log WHEN NEW.action_type = 'full' "
                    "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;");
       },
       "full", "Could not write to " + db.parent_path().string() + ": the disk is full."},
      {"the write was refused",
       [&](ActivityLog& l) {
         l.open(db);
         sqlite(db, "CREATE TRIGGER IF NOT EXISTS refuse BEFORE INSERT ON activity_log WHEN NEW.action_type = 'bad' "
                    "BEGIN SELECT RAISE(ABORT, 'refused by trigger'); END;");
       },
       "bad", "refused by trigger"},
  };
  for (const auto& c : cases) {
    // Each case gets its own log, so an unavailable mark does not carry over to the next.
    ActivityLog log;
    c.set_up(log);
    EXPECT_EQ(log.save(entry("2026-01-01T00:00:00+00:00", "c1", c.action)), c.refusal) << c.name;
    // A second, ordinary entry is saved exactly when the log is open: a refused write leaves it
    // usable, while a log that was not opened keeps refusing.
    EXPECT_EQ(log.save(entry("2026-01-01T00:00:01+00:00", "c1", "upload")).has_value(), !log.is_open()) << c.name;
  }
}

TEST(ActivityQueue, AQueueThatStaysFullRefusesWithAReason) {
  TempHome home;
  // With no capacity there is no room for any entry, and with no wait the refusal comes at once,
  // so the outcome does not depend on how fast the writer is.
  ActivityLog log(ActivityLogLimits{.queue_capacity = 0, .room_wait = milliseconds{0}});
  log.open(home.root() / "a.db");
  EXPECT_FALSE(log.enqueue(entry("t", "c", "upload")));
  EXPECT_NE(home.log_text().find("ERROR [activity] Activity log entry not saved: the writer had no room for it "
                                 "within 0 ms (upload bucket at t)"),
            std::string::npos)
      << home.log_text();
}

// Four writers against a queue of four: each waits for room instead of losing its entry, and
// the writer commits what waits in batches.
TEST(ActivityQueue, CallersWaitForRoomAndEveryAcceptedEntryIsStored) {
  TempHome home;
  const fs::path db = home.root() / "a.db";
  // The queue is far smaller than the 2000 entries, so callers do meet a full one; the long wait
  // keeps a slow disk from turning that into a refusal.
  ActivityLog log(ActivityLogLimits{.queue_capacity = 4, .batch_size = 3, .room_wait = seconds{30}});
  log.open(db);
  constexpr int kThreads = 4, kEach = 500;
  std::atomic<int> accepted{0};
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        // The thread number in the connection and the loop index in the path make each entry
        // unique, so the count below can tell them apart.
        if (log.enqueue(entry("2026-01-01T00:00:00+00:00", "c" + std::to_string(t), "upload", std::nullopt,
                              std::to_string(i)))) {
          // Atomic, because the four threads add to it at the same time.
          ++accepted;
        }
      }
    });
  }
  for (auto& w : writers) w.join();
  EXPECT_EQ(accepted.load(), kThreads * kEach);
  log.flush();
  // Counts distinct pairs of connection and path; one lost entry would make it less than 4 * 500 =
  // 2000.
  EXPECT_EQ(sqlite(db, "SELECT count(DISTINCT connection_id || '/' || object_path_after) FROM activity_log;"),
            std::to_string(kThreads * kEach) + "\n");
}

TEST(ActivityClosed, CommandsSayTheDatabaseIsNotInitialized) {
  ActivityLog log;
  EXPECT_THROW(
      {
        try {
          log.query({}, 1, 0);
        } catch (const UserError& e) {
          // EXPECT_THROW looks only at the type, so the words are compared here and the error is
          // then thrown on to it.
          EXPECT_STREQ(e.what(), "Database not initialized");
          throw;
        }
      },
      UserError);
  EXPECT_THROW(log.clear(std::nullopt, std::nullopt), UserError);
  EXPECT_FALSE(log.enqueue(entry("t", "c", "upload"))) << "nothing can store it";
  // With no writer running, flush has to return instead of waiting for one.
  log.flush();
}

TEST(ActivityExport, CsvQuotesAndNeutralisesFormulas) {
  // A comma, a quote or a line break puts the field in quotes, and quotes inside are doubled:
  // a,b"c is written as "a,b""c".
  auto a = entry("2026-01-01T00:00:00+00:00", "c1", "upload", "a,b\"c", "line1\nline2");
  // Both rules apply here: the leading "=" gets an apostrophe, and the quotes in the text then put
  // the whole field in quotes.
  a.error_message = "=HYPERLINK(\"x\")";
  // The size is a number, so its minus sign gets no apostrophe, unlike the text "-delete" below.
  a.file_size = -12;
  // Covers the other leading characters: "@", "-" and "+". The apostrophe alone does not need
  // quotes, and absent values become empty fields.
  auto b = entry("2026-01-02T00:00:00+00:00", "@c2", "-delete");
  b.bucket_name = "+b";
  EXPECT_EQ(export_activity_csv({a, b}),
            "Timestamp,Connection ID,Provider,Bucket,Action,Path Before,Path After,Status,Error,File Size\n"
            "2026-01-01T00:00:00+00:00,c1,aws,bucket,upload,\"a,b\"\"c\",\"line1\nline2\",success,"
            "\"'=HYPERLINK(\"\"x\"\")\",-12\n"
            "2026-01-02T00:00:00+00:00,'@c2,aws,'+b,'-delete,,,success,,\n");
}

TEST(ActivityExport, JsonIsIndentedWithEveryKey) {
  auto a = entry("2026-01-01T00:00:00+00:00", "c1", "upload", std::nullopt, "x,\"y\"\nz");
  // Set by hand, since this entry has not been through the database that gives out ids.
  a.id = 3;
  // The whole text is compared, so key order and indentation count too. Absent values appear as
  // null, and in this raw string the \n of the path is the JSON escape, not a line break.
  EXPECT_EQ(export_activity_json({a}), R"([
  {
    "id": 3,
    "timestamp": "2026-01-01T00:00:00+00:00",
    "connection_id": "c1",
    "provider": "aws",
    "bucket_name": "bucket",
    "action_type": "upload",
    "object_path_before": null,
    "object_path_after": "x,\"y\"\nz",
    "status": "success",
    "error_message": null,
    "file_size": null,
    "source": "Calderix"
  }
])");
  EXPECT_EQ(export_activity_json({}), "[]");
}

// A text stored by another program with bytes that are not UTF-8 does not fail the export.
TEST(ActivityExport, JsonWritesUnreadableBytesAsReplacementCharacters) {
  // The bytes ff and fe cannot occur in UTF-8 and are replaced one by one; c3 opens a two-byte
  // character that the text ends before completing, which gives one replacement. EF BF BD is the
  // replacement character U+FFFD in UTF-8.
  auto a = entry("2026-01-01T00:00:00+00:00", "c1", "upload", std::string("bad\xff\xfe"), std::string("ok\xc3"));
  const std::string text = export_activity_json({a});
  EXPECT_NE(text.find("\"object_path_before\": \"bad\xEF\xBF\xBD\xEF\xBF\xBD\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"object_path_after\": \"ok\xEF\xBF\xBD\""), std::string::npos) << text;
}

TEST(ActivityFiles, TheDatabaseAndItsFolderAreTheUsersAlone) {
  // The second round starts from a file and folder that others can read, so opening the log has to
  // tighten what exists and not only create new files with narrow permissions.
  for (const bool existed : {false, true}) {
    SCOPED_TRACE(existed ? "made readable by an earlier version" : "new");
    TempHome home;
    const fs::path dir = app_data_dir();
    const fs::path db = dir / "activity.db";
    if (existed) {
      std::ofstream(db).flush();
      fs::permissions(db, fs::perms(0644));
      fs::permissions(dir, fs::perms(0755));
    }
    {
      // The checks run while this log is open, because SQLite normally removes the -wal and -shm
      // files when the last connection closes.
      ActivityLog log;
      log.open(migrate_legacy_file("activity.db", {}));
      ASSERT_TRUE(log.enqueue(entry("t", "c", "upload")));
      // After the flush the entry has been written, so the -wal and -shm files exist when they are
      // checked.
      log.flush();
      for (const char* name : {"activity.db", "activity.db-wal", "activity.db-shm"}) {
        ASSERT_TRUE(fs::exists(dir / name)) << name;
        EXPECT_EQ(fs::status(dir / name).permissions() & fs::perms::all, fs::perms(0600)) << name;
      }
    }
    EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms(0700));
  }
}

// The four commands through the dispatcher, on the process-wide log.
struct ActivityCommands : ::testing::Test {
  // The home comes before the harness, so the commands start up inside it and the process-wide log
  // puts its file there.
  TempHome home;
  CommandHarness commands{{.runtime = {1, 1}}};

  // The four commands answer before the dispatch returns.
  ReplyProbe::Answer call(std::string name, Json args) { return commands.call_now(std::move(name), std::move(args)); }
  Json log_entry(std::string conn, std::string path, Json extra = Json::object()) {
    Json args = {{"connectionId", conn}, {"provider", "aws"}, {"bucketName", "b"}, {"actionType", "upload"},
                 {"objectPathAfter", path}, {"status", "success"}, {"enableActivityLog", true}};
    // Extra arguments are added or replace those above: {"enableActivityLog", false} switches off
    // what the helper switched on.
    args.update(extra);
    return args;
  }
};

TEST_F(ActivityCommands, RecordQueryExportClear) {
  const fs::path db = home.data() / "activity.db";
  ASSERT_TRUE(fs::exists(db));
  EXPECT_EQ(call("log_activity_entry", log_entry("c1", "a,\"b\"", {{"fileSize", 10}})).value, true);
  // A null error message counts as none. The path "=x" is stored unchanged; the apostrophe belongs
  // to the CSV export.
  EXPECT_EQ(call("log_activity_entry", log_entry("c2", "=x", {{"errorMessage", nullptr}})).value, true);
  // An entry without a connection, like one with the log switched off, is answered false and not
  // an error; neither shows up in the rows read below.
  EXPECT_EQ(call("log_activity_entry", log_entry("", "p")).value, false);
  EXPECT_EQ(call("log_activity_entry", log_entry("c3", "p", {{"enableActivityLog", false}})).value, false);
  // A fractional size is refused as a bad argument instead of being cut to 1.
  auto bad_size = call("log_activity_entry", log_entry("c3", "p", {{"fileSize", 1.5}}));
  EXPECT_EQ(bad_size.value,
            "invalid args `fileSize` for command `log_activity_entry`: invalid type: floating point `1.5`, expected i64");
  activity_log().flush();
  EXPECT_EQ(sqlite(db, "SELECT connection_id, object_path_after, file_size, source FROM activity_log ORDER BY id;"),
            "c1|a,\"b\"|10|Calderix\nc2|=x|NULL|Calderix\n");

  auto rows = call("query_activity_log", {{"filters", Json::object()}, {"limit", 100}, {"offset", 0}});
  ASSERT_TRUE(rows.ok) << rows.value;
  ASSERT_EQ(rows.value.size(), 2u);
  // The c1 entry was recorded first and the newest comes first, so it is at index 1.
  EXPECT_EQ(rows.value[1]["connection_id"], "c1");
  EXPECT_EQ(rows.value[1]["file_size"], 10);
  // Filters may also come as an array of the seven fields in order. The last one is the search
  // text, and "a," occurs only in the c1 path.
  EXPECT_EQ(call("query_activity_log", {{"filters", {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "a,"}}}).value.size(),
            1u);
  EXPECT_EQ(call("query_activity_log", {{"filters", nullptr}}).value,
            "invalid args `filters` for command `query_activity_log`: invalid type: null, expected struct ActivityLogFilters");
  // An array has to hold all seven fields; a shorter one is refused, not filled up with nulls.
  EXPECT_EQ(call("query_activity_log", {{"filters", {nullptr}}}).value,
            "invalid args `filters` for command `query_activity_log`: invalid length 1, expected struct "
            "ActivityLogFilters with 7 elements");
  EXPECT_EQ(call("query_activity_log", {{"filters", {{"bucket", 5}}}}).value,
            "invalid args `filters` for command `query_activity_log`: invalid type: integer `5`, expected a string");

  auto csv = call("export_activity_log", {{"format", "csv"}, {"filters", {{"connection_id", "c1"}}}});
  ASSERT_TRUE(csv.ok);
  // Only the end of the row is compared, because its timestamp differs from run to run.
  EXPECT_TRUE(csv.value.get<std::string>().ends_with(",c1,aws,b,upload,,\"a,\"\"b\"\"\",success,,10\n")) << csv.value;
  // Without filters the export takes in both entries.
  auto json = call("export_activity_log", {{"format", "json"}});
  ASSERT_TRUE(json.ok);
  EXPECT_EQ(Json::parse(json.value.get<std::string>()).size(), 2u);
  // The format name is case-sensitive.
  EXPECT_EQ(call("export_activity_log", {{"format", "CSV"}}).value, "Unsupported format");

  EXPECT_EQ(call("clear_activity_log", {{"connectionId", "c1"}}).value, true);
  EXPECT_EQ(sqlite(db, "SELECT connection_id FROM activity_log;"), "c2\n");
  // With no connection given, everything that is left goes.
  EXPECT_EQ(call("clear_activity_log", Json::object()).value, true);
  EXPECT_EQ(sqlite(db, "SELECT count(*) FROM activity_log;"), "0\n");
}

// A failure text that quotes a secret is stored cleaned, in every shape the application log
// cleans; the object paths stay as given.
TEST_F(ActivityCommands, FailureTextsAreStoredWithoutSecrets) {
  const fs::path db = home.data() / "activity.db";
  for (const auto& s : testing::secret_shapes()) {
    // The path looks sensitive on purpose: only the error message may be changed, so the path has
    // to come back whole.
    ASSERT_EQ(call("log_activity_entry", log_entry("c1", "token/password.txt", {{"errorMessage", s.text}})).value, true);
  }
  // The other side of the rule: harmless texts must be stored word for word.
  for (const auto& t : testing::texts_that_stay()) {
    ASSERT_EQ(call("log_activity_entry", log_entry("c1", "kept", {{"errorMessage", t}})).value, true);
  }
  activity_log().flush();
  // Everything is read at once, so a secret is looked for in all rows and both columns, not only
  // in the row it was sent with.
  const std::string stored = sqlite(db, "SELECT object_path_after, error_message FROM activity_log;");
  for (const auto& s : testing::secret_shapes()) {
    for (const auto& secret : s.secrets) EXPECT_EQ(stored.find(secret), std::string::npos) << s.shape << ": " << secret;
  }
  for (const auto& t : testing::texts_that_stay()) EXPECT_NE(stored.find(t), std::string::npos) << t;
  // The "|" is the tool's column separator, so the match shows that the path was stored to its
  // end.
  EXPECT_NE(stored.find("token/password.txt|"), std::string::npos);
}

// Four callers through the dispatcher, 10,000 entries back to back: every entry answered true
// is in the store, and every one answered false is logged.
TEST_F(ActivityCommands, EveryEntryAnsweredTrueIsStored) {
  constexpr int kCallers = 4, kEach = 2500;
  // Each caller appends only to its own list, so the threads need no lock.
  std::vector<std::vector<std::string>> accepted(kCallers);
  std::vector<std::thread> callers;
  for (int c = 0; c < kCallers; ++c) {
    callers.emplace_back([&, c] {
      for (int i = 0; i < kEach; ++i) {
        // Caller and index make the path unique, such as "2/17", so sets can be compared without
        // merging two entries.
        const std::string path = std::to_string(c) + "/" + std::to_string(i);
        if (call("log_activity_entry", log_entry("soak", path)).value == true) accepted[c].push_back(path);
      }
    });
  }
  for (auto& t : callers) t.join();
  std::set<std::string> expected;
  for (const auto& paths : accepted) expected.insert(paths.begin(), paths.end());
  // Without this, a run in which every entry was refused would pass by comparing two empty sets.
  ASSERT_FALSE(expected.empty());
  std::set<std::string> stored;
  // The query takes in accepted entries the writer has not stored yet, so no flush is needed.
  for (const auto& row : activity_log().query({}, std::nullopt, std::nullopt)) {
    if (row.connection_id == "soak" && row.object_path_after) stored.insert(*row.object_path_after);
  }
  // Compared first because two sizes make a short failure message; the set comparison then shows
  // that they are the same entries.
  EXPECT_EQ(stored.size(), expected.size());
  EXPECT_TRUE(stored == expected);
  // An entry is refused only when the queue stayed full for the writer's whole wait, which a
  // starved machine can make happen (the writer's commits wait for the disk): such an entry was
  // answered false above, is not in the store, and the log says why.
  if (expected.size() < std::size_t{kCallers * kEach}) {
    EXPECT_NE(home.log_text().find("Activity log entry not saved: the writer had no room for it within"), std::string::npos)
        << (kCallers * kEach - expected.size()) << " refused without a word: " << home.log_text();
  }
}

TEST_F(ActivityCommands, RepeatedFilterKeyIsRefused) {
  // The arguments are parsed from text, where the key can stand twice. The call must be refused by
  // naming the field, instead of letting one of the two values win.
  EXPECT_EQ(call("query_activity_log", json::parse(R"({"filters":{"status":"a","status":"b"}})")).value,
            "invalid args `filters` for command `query_activity_log`: duplicate field `status`");
}

}  // namespace
}  // namespace calderix::activity::activity_log_test
