// The console's local store on its own (in memory and in a file) and through its six commands:
// target-key checks, draft bounds, the history trim, saved connections, saved introspections,
// the file's mode, the legacy keyring cleanup and the store that broke.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <new>
#include <set>

#include "core/errors.hpp"
#include "core/json/json.hpp"
#include "postgres/connect.hpp"
#include "postgres/legacy_secrets.hpp"
#include "postgres/postgres_texts.hpp"
#include "postgres/storage.hpp"
#include "support/command_harness.hpp"
#include "support/temp_home.hpp"

namespace calderix::postgres {
namespace {

using std::chrono::system_clock;

// Runs fn and gives back the text of the UserError it throws. An empty result means nothing was
// thrown, which is how accepted input is checked below. Exceptions of other types pass through and
// fail the test.
std::string sentence_of(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const UserError& e) {
    return e.what();
  }
  return "";
}

// Each call opens a SQLite database of its own that lives only as long as the store, so tests
// share no rows. The null second argument means there is no keyring to clean up.
std::shared_ptr<ConnectionStore> memory_store() { return ConnectionStore::open(":memory:", nullptr); }

// A keyring in memory: items by (service, account); `refuse` names an account it will not delete.
class MemorySecrets : public LegacySecrets {
 public:
  // The account is noted before the refusal is decided, so `asked` also holds the one refused. An
  // item that is not in the map still counts as deleted, because the result of the inner erase is
  // not looked at.
  bool erase(const std::string& service, const std::string& account) override {
    asked.push_back(account);
    if (account == refuse) return false;
    items.erase({service, account});
    return true;
  }
  std::set<std::pair<std::string, std::string>> items;
  std::vector<std::string> asked;
  std::string refuse;
};

TEST(PostgresStore, TargetKeysAreCheckedBeforeTheStore) {
  auto store = memory_store();
  struct Case {
    std::string key;
    bool valid;
  };
  // 512 bytes is the longest key accepted and 513 is refused. Blank means blank in Unicode too:
  // U+3000 is a wide space. Control characters are refused wherever they stand, including DEL
  // (0x7f) and U+0085, which takes two bytes in UTF-8. Spaces around other text are accepted.
  const Case cases[] = {
      {std::string(512, 'k'), true}, {std::string(513, 'k'), false}, {"", false},        {" \u3000 ", false},
      {"a\tb", false},               {"a\nb", false},                 {"a\x7f", false},   {"a\u0085b", false},
      {"  spaced", true},            {"prod/db-1", true},
  };
  for (const auto& c : cases) {
    auto got = sentence_of([&] { store->save_draft(c.key, "SELECT 1"); });
    EXPECT_EQ(got, c.valid ? "" : "Invalid RDS target") << c.key.size();
    // The readers must refuse the same keys as the writer. For a valid key with nothing saved they
    // return without throwing, so the empty sentence is expected there as well.
    for (auto fn : std::vector<std::function<void()>>{[&] { (void)store->load_draft(c.key); },
                                                      [&] { (void)store->list_history(c.key); },
                                                      [&] { (void)store->load_introspection(c.key, "db"); }}) {
      EXPECT_EQ(sentence_of(fn), c.valid ? "" : "Invalid RDS target") << c.key.size();
    }
  }
  // The key is kept as received: surrounding spaces make another key.
  EXPECT_EQ(store->load_draft("  spaced"), "SELECT 1");
  EXPECT_EQ(store->load_draft("spaced"), std::nullopt);
}

TEST(PostgresStore, DraftsAreBoundedKeptAsSentAndDeletedWhenBlank) {
  auto store = memory_store();
  // The bound is inclusive: a text of exactly kMaxDraftBytes is saved, and one byte more is
  // refused while the earlier draft stays in place.
  const std::string limit(kMaxDraftBytes, 'x');
  store->save_draft("t", limit);
  EXPECT_EQ(store->load_draft("t")->size(), kMaxDraftBytes);
  EXPECT_EQ(sentence_of([&] { store->save_draft("t", limit + "y"); }), "Console text exceeds 1 MiB and was not saved");
  EXPECT_EQ(*store->load_draft("t"), limit);  // unchanged

  store->save_draft("t", "  SELECT 1;\n\n");
  EXPECT_EQ(store->load_draft("t"), "  SELECT 1;\n\n");
  // A text of nothing but white space removes the draft, so loading gives no value instead of an
  // empty string. Blank edges around real text, as in the draft before it, are kept byte for byte.
  store->save_draft("t", " \n\t ");
  EXPECT_EQ(store->load_draft("t"), std::nullopt);
  store->save_draft("never", "   ");  // nothing to delete is fine
  EXPECT_EQ(store->load_draft("never"), std::nullopt);
}

TEST(PostgresStore, HistoryKeepsTheNewest500PerTargetAndListsTheNewest200) {
  auto store = memory_store();
  HistoryOwner owner{"a", AccessMode::Write, "alice", "app"};
  HistoryOwner other{"b", AccessMode::Read, "bob", "app"};
  // Recorded first, this is the oldest row in the table. If the trim counted rows across targets,
  // the 501 that follow would push it out.
  store->record_history(other, {"SELECT 'other'", std::chrono::milliseconds(3), std::nullopt, false});
  // One entry more than the 500 kept, so exactly one row must go. The loop counter doubles as the
  // row count, which lets the newest entry be recognised by 501.
  for (int i = 1; i <= 501; ++i) {
    store->record_history(owner, {"SELECT " + std::to_string(i), std::chrono::microseconds(2500), i, true});
  }
  auto listed = store->list_history("a");
  ASSERT_EQ(listed.size(), 200u);
  EXPECT_EQ(listed.front().sql, "SELECT 501");
  // The list holds 200 entries, newest first: 501 down to 501 - 200 + 1 = 302.
  EXPECT_EQ(listed.back().sql, "SELECT 302");
  // 2500 microseconds become 2 milliseconds: the fraction is cut off, not rounded up to 3.
  EXPECT_EQ(listed.front().duration_ms, 2);
  EXPECT_EQ(listed.front().row_count, 501);
  EXPECT_EQ(listed.front().mode, "write");
  EXPECT_TRUE(listed.front().success);
  std::int64_t kept = -1;
  // The table is counted directly because list_history stops at 200 and could not tell 500 kept
  // rows from 501. The first argument is the sentence a caller would see if the callback failed.
  store->with_lock("x", [&](sqlite3* db) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*), min(sql) FROM rds_query_history WHERE target_key='a'", -1, &st, nullptr);
    sqlite3_step(st);
    kept = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
  });
  EXPECT_EQ(kept, 500);
  EXPECT_EQ(listed.size() > 0 && store->list_history("a").back().id > 1, true);
  auto others = store->list_history("b");
  ASSERT_EQ(others.size(), 1u);
  EXPECT_EQ(others[0].row_count, std::nullopt);
  EXPECT_FALSE(others[0].success);
  // An unknown row count is written as an explicit null.
  EXPECT_EQ(codec::write(others[0])["rowCount"], Json(nullptr));
}

TEST(PostgresStore, SavedConnectionsUpdateInPlaceAndListMostRecentFirst) {
  auto store = memory_store();
  auto t = system_clock::time_point(std::chrono::seconds(1714557600));
  // The clock captures t by reference, so each later `t +=` moves the store's time without setting
  // the clock again.
  store->set_clock([&] { return t; });
  ConnectRequest r;
  r.target_key = "prod";
  r.mode = AccessMode::Read;
  r.host = "db.example.rds.amazonaws.com";
  r.port = 5432;
  r.local_port = 15432;
  r.user = "alice";
  r.database = "app";
  store->save_connection(r);
  auto first_id = store->list_connections().at(0).id;
  EXPECT_EQ(first_id.size(), 36u);

  t += std::chrono::seconds(5);
  // Database and local port are not part of what identifies a saved connection. Changing them must
  // rewrite the existing row, which is why the listing further down expects first_id with the new
  // values.
  r.database = "reports";
  r.local_port = 0;
  store->save_connection(r);  // same target, mode and user: the same row
  // The second row is stamped 5.250 seconds after the start, later than the 5 seconds of the
  // first, so it must be listed first.
  t += std::chrono::milliseconds(250);
  r.mode = AccessMode::Write;
  store->save_connection(r);  // another mode: a second row

  auto listed = store->list_connections();
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].mode, "write");
  EXPECT_EQ(listed[0].last_used_at, "2024-05-01T10:00:05.250+00:00");
  EXPECT_EQ(listed[1].id, first_id);
  EXPECT_EQ(listed[1].database, "reports");
  EXPECT_EQ(listed[1].last_used_at, "2024-05-01T10:00:05+00:00");
  // Comparing the dumped text fixes the key names and their order as well as the values: the
  // request's host is written as endpoint and its user as username.
  EXPECT_EQ(codec::write(listed[1]).dump(),
            R"({"id":")" + first_id +
                R"(","targetKey":"prod","mode":"read","endpoint":"db.example.rds.amazonaws.com","port":5432,)"
                R"("localPort":0,"username":"alice","database":"reports","lastUsedAt":"2024-05-01T10:00:05+00:00"})");

  // Deleting an unknown id is neither an error nor a change: after both calls one of the two rows
  // is left.
  store->delete_connection("no-such-id");
  store->delete_connection(first_id);
  EXPECT_EQ(store->list_connections().size(), 1u);
}

TEST(PostgresStore, TimestampsWriteTheFewestFractionDigits) {
  // Fraction digits come in groups of three: none, 3, 6 or 9, whichever is the fewest that loses
  // nothing. So 250 ms is written .250 and not .25, and a single microsecond needs six digits.
  const std::pair<std::chrono::nanoseconds, std::string> cases[] = {
      {std::chrono::nanoseconds(0), "2024-05-01T10:00:00+00:00"},
      {std::chrono::milliseconds(250), "2024-05-01T10:00:00.250+00:00"},
      {std::chrono::microseconds(1), "2024-05-01T10:00:00.000001+00:00"},
      {std::chrono::nanoseconds(123456789), "2024-05-01T10:00:00.123456789+00:00"},
  };
  for (const auto& [extra, text] : cases) {
    // The cast drops whatever is finer than the clock's own tick, so the last case holds only
    // where system_clock counts nanoseconds.
    auto t = system_clock::time_point(std::chrono::seconds(1714557600)) +
             std::chrono::duration_cast<system_clock::duration>(extra);
    EXPECT_EQ(store_timestamp(t), text);
  }
}

TEST(PostgresStore, IntrospectionsRoundTripAndUnreadableTextCountsAsNothing) {
  auto store = memory_store();
  EXPECT_EQ(store->load_introspection("t", "app"), std::nullopt);
  IntrospectionResult saved;
  // One object leaves its fourth field unset and the other fills it, so the round trip covers both
  // a missing and a present value.
  saved.objects = {{"public", "table", "users", std::nullopt, "people"}, {"public", "column", "id", "users", "integer"}};
  saved.truncated = true;
  saved.introspected_at = "2024-05-01T10:00:00.250+00:00";
  store->save_introspection("t", "app", saved);
  auto loaded = store->load_introspection("t", "app");
  ASSERT_TRUE(loaded);
  // Both sides are compared as the JSON the codec writes, which covers the objects, the truncated
  // flag and the time together.
  EXPECT_EQ(codec::write(*loaded), codec::write(saved));
  EXPECT_EQ(store->load_introspection("t", "other"), std::nullopt);

  // The replacement is well-formed JSON of the wrong shape: schema is a number and the other
  // fields are absent. Loading must treat that as nothing saved instead of raising an error.
  store->with_lock("x", [](sqlite3* db) {
    sqlite3_exec(db, "UPDATE rds_introspection_cache SET objects='[{\"schema\":1}]'", nullptr, nullptr, nullptr);
  });
  EXPECT_EQ(store->load_introspection("t", "app"), std::nullopt);
}

TEST(PostgresStore, AStoreThatBrokeAnswersEveryOperationWithItsSentence) {
  auto store = memory_store();
  // bad_alloc is not a UserError. with_lock turns it into the sentence it was given and marks the
  // store as broken from then on.
  EXPECT_EQ(sentence_of([&] { store->with_lock("Draft unavailable", [](sqlite3*) { throw std::bad_alloc(); }); }),
            "Draft unavailable");
  ASSERT_TRUE(store->is_broken());
  ConnectRequest r;
  // The sentence belongs to the operation being called, not to the failure that broke the store.
  // The keys used here are valid, so the key check passes and the broken state is what answers.
  const std::pair<std::function<void()>, std::string> cases[] = {
      {[&] { store->save_connection(r); }, "Connection storage unavailable"},
      {[&] { (void)store->list_connections(); }, "Saved connections unavailable"},
      {[&] { store->delete_connection("x"); }, "Delete failed"},
      {[&] { (void)store->load_draft("t"); }, "Draft unavailable"},
      {[&] { store->save_draft("t", "x"); }, "Draft unavailable"},
      {[&] { store->record_history({"t"}, {}); }, "History unavailable"},
      {[&] { (void)store->list_history("t"); }, "History unavailable"},
      {[&] { store->save_introspection("t", "d", {}); }, "Introspection could not be saved"},
      {[&] { (void)store->load_introspection("t", "d"); }, "Saved introspection unavailable"},
  };
  for (const auto& [fn, sentence] : cases) EXPECT_EQ(sentence_of(fn), sentence);
}

// A file store with the legacy tables of earlier versions, naming keyring items.
void make_legacy_file(const std::filesystem::path& file) {
  // s2 is named by both secret tables, so the cleanup has to merge them to ask for it once. The
  // history table names no secret, yet it must be dropped along with the other two.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  sqlite3_exec(db,
               "CREATE TABLE postgres_aliases(secret_id TEXT); INSERT INTO postgres_aliases VALUES('s1'),('s2');"
               "CREATE TABLE postgres_secret_cleanup(secret_id TEXT); INSERT INTO postgres_secret_cleanup "
               "VALUES('s2'),('s3'); CREATE TABLE postgres_history(sql TEXT); INSERT INTO postgres_history "
               "VALUES('SELECT 1');",
               nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

// Counts the legacy tables still in the file over a connection of its own, as the store under test
// has the file open at that moment. The current tables begin with rds_ and do not match.
int legacy_tables(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master WHERE name LIKE 'postgres_%'", -1, &st, nullptr);
  sqlite3_step(st);
  int n = sqlite3_column_int(st, 0);
  sqlite3_finalize(st);
  sqlite3_close(db);
  return n;
}

TEST(PostgresStore, LegacyKeyringItemsAreDeletedThenTheirTablesDropped) {
  testing::TempDir dir;
  const std::string service = legacy_postgres_secret_service();
  EXPECT_EQ(service, "dev.calderix.postgres");
  struct Case {
    std::string refuse;
    std::vector<std::string> asked;
    int tables_left;
  };
  // With nothing refused, all three items go and then all three tables. When s2 is refused the
  // cleanup stops there: s3 is not asked for, and every table stays, so the names of the items
  // left in the keyring are not lost.
  const Case cases[] = {{"", {"s1", "s2", "s3"}, 0}, {"s2", {"s1", "s2"}, 3}};
  for (const auto& c : cases) {
    auto file = dir / ("legacy" + c.refuse + ".db");
    make_legacy_file(file);
    MemorySecrets secrets;
    secrets.refuse = c.refuse;
    // "kept" is in the keyring under the same service but in none of the tables, so it must
    // survive. The cleanup may delete only what the tables name.
    for (auto id : {"s1", "s2", "s3", "kept"}) secrets.items.insert({service, id});
    auto store = ConnectionStore::open(file.string(), &secrets);
    EXPECT_EQ(secrets.asked, c.asked);
    EXPECT_EQ(legacy_tables(file), c.tables_left);
    EXPECT_TRUE(secrets.items.count({service, "kept"}));
    EXPECT_EQ(store->list_history("t").size(), 0u);  // nothing carried over
  }
}

TEST(PostgresStore, TheFileIsPrivateUsesTheWriteAheadLogAndPersists) {
  testing::TempDir dir;
  auto file = dir / "postgres-connections.db";
  // The file exists beforehand, empty and readable by others, so the test shows that opening
  // tightens the mode of an existing file. SQLite accepts an empty file as a new database.
  std::ofstream(file) << "";
  std::filesystem::permissions(file, std::filesystem::perms(0644));
  {
    auto store = ConnectionStore::open(file.string(), nullptr);
    store->save_draft("t", "ALTER ROLE app PASSWORD 'secret'");
    std::string journal;
    store->with_lock("x", [&](sqlite3* db) {
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &st, nullptr);
      sqlite3_step(st);
      // The text is copied into the string before the statement is finalized, since SQLite frees
      // the column's memory then.
      journal = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      sqlite3_finalize(st);
    });
    EXPECT_EQ(journal, "wal");
    // The modes are read while the store is still open: SQLite normally removes the -wal file when
    // the last connection closes.
    for (auto name : {"postgres-connections.db", "postgres-connections.db-wal"}) {
      struct stat st {};
      ASSERT_EQ(::stat((dir / name).c_str(), &st), 0) << name;
      EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    }
  }
  EXPECT_EQ(ConnectionStore::open(file.string(), nullptr)->load_draft("t"), "ALTER ROLE app PASSWORD 'secret'");
  // SQLite creates a missing file but not a missing folder, so this open fails.
  EXPECT_EQ(sentence_of([&] { ConnectionStore::open((dir / "missing/x.db").string(), nullptr); }),
            "Connection storage unavailable");
  // The explicit length of 3 keeps the NUL inside the path. Handled as a C string, the path would
  // end at "a" and name a different file.
  EXPECT_EQ(sentence_of([&] { ConnectionStore::open(std::string("a\0b", 3), nullptr); }),
            "Connection storage unavailable");
}

TEST(PostgresStoreCommands, TheSixCommandsAnswerAsThePagesExpect) {
  // The temporary home comes before the harness, so the commands find their data folder there.
  testing::TempHome home;
  testing::CommandHarness commands;
  // On an empty store, lists answer with an empty array and single values with null.
  EXPECT_EQ(commands.ok("rds_connections_list"), Json::array());
  EXPECT_EQ(commands.ok("rds_connection_delete", {{"id", "nope"}}), Json(nullptr));
  EXPECT_EQ(commands.ok("rds_draft_get", {{"targetKey", "t"}}), Json(nullptr));
  EXPECT_EQ(commands.ok("rds_draft_save", {{"targetKey", "t"}, {"sql", "SELECT 1;"}}), Json(nullptr));
  EXPECT_EQ(commands.ok("rds_draft_get", {{"targetKey", "t"}}), Json("SELECT 1;"));
  EXPECT_EQ(commands.ok("rds_history_list", {{"targetKey", "t"}}), Json::array());
  EXPECT_EQ(commands.ok("rds_introspection_get", {{"targetKey", "t"}, {"database", "app"}}), Json(nullptr));
  const std::pair<std::string, Json> refusals[] = {
      {"rds_draft_get", {{"targetKey", ""}}},
      {"rds_draft_save", {{"targetKey", "a\nb"}, {"sql", "x"}}},
      {"rds_history_list", {{"targetKey", "  "}}},
      {"rds_introspection_get", {{"targetKey", ""}, {"database", "app"}}},
  };
  for (const auto& [name, args] : refusals) EXPECT_EQ(commands.refused(name, args), "Invalid RDS target") << name;
  EXPECT_EQ(commands.refused("rds_draft_save", {{"targetKey", "t"}, {"sql", std::string(kMaxDraftBytes + 1, 'x')}}),
            "Console text exceeds 1 MiB and was not saved");
  // Only the name of the absent argument is looked for, so the rest of the wording may change.
  EXPECT_NE(commands.refused("rds_draft_save", {{"targetKey", "t"}}).find("sql"), std::string::npos);

  struct stat file {}, folder {};
  ASSERT_EQ(::stat((home.data() / "postgres-connections.db").c_str(), &file), 0);
  ASSERT_EQ(::stat(home.data().c_str(), &folder), 0);
  // The mask removes the file type bits that st_mode also carries.
  EXPECT_EQ(file.st_mode & 0777, 0600u);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
}

TEST(PostgresStoreCommands, AnUnusableDataFolderFallsBackToAStoreInMemory) {
  struct Case {
    std::string name;
    std::function<void(const std::filesystem::path&)> spoil;
    std::string cause;
  };
  // The two cases fail at different points. A folder cannot be opened as a database at all, while
  // SQLite opens the damaged file and notices the bad header only when it first reads it. Both
  // must end in the same fallback.
  const std::vector<Case> cases = {
      {"a folder where the file goes", [](const auto& file) { std::filesystem::create_directory(file); },
       "Is a directory"},
      {"a damaged file", [](const auto& file) { std::ofstream(file) << std::string(8192, 'x'); },
       "file is not a database"},
  };
  for (const auto& c : cases) {
    testing::TempHome home;
    std::filesystem::create_directories(home.data());
    // The path is spoilt before the harness exists, so the store meets the bad file on its first
    // open.
    c.spoil(home.data() / "postgres-connections.db");
    testing::CommandHarness commands;
    EXPECT_EQ(commands.ok("rds_draft_save", {{"targetKey", "t"}, {"sql", "SELECT 2"}}), Json(nullptr)) << c.name;
    EXPECT_EQ(commands.ok("rds_draft_get", {{"targetKey", "t"}}), Json("SELECT 2")) << c.name;
    // The cause is logged as an error, and the page is told with the next connect's answer.
    const auto log = home.log_text();
    const auto line = log.find("ERROR");
    ASSERT_NE(line, std::string::npos) << c.name << ": " << log;
    // The entry is cut at the end of its line, so the notice and the cause must both appear in the
    // same log entry.
    const auto entry = log.substr(line, log.find('\n', line) - line);
    EXPECT_NE(entry.find("kept in memory for this run"), std::string::npos) << entry;
    EXPECT_NE(entry.find(c.cause), std::string::npos) << entry;
    const auto& state = *commands.backend().app().state<PostgresState>();
    PostgresSession session;
    EXPECT_EQ(session_info(session, state)["storageNotice"], texts::kSavingOff) << c.name;
  }
  // With a default state the key is still present and holds null.
  PostgresSession session;
  EXPECT_TRUE(session_info(session, PostgresState())["storageNotice"].is_null());
}

}  // namespace
}  // namespace calderix::postgres
