// A read session against the real server, as a careful and as a hostile user would try it: every
// way the database's own objects could lift read-only (a view, an IMMUTABLE or STABLE wrapper, an
// operator, PREPARE/EXECUTE, a DO block, a later statement of the same text, a function another
// session replaces) followed by an INSERT; the effects a read-only transaction still lets through
// (a notification to a listener, an advisory lock, a signal to another backend, a large object),
// reached through views; maintenance and locks; and the ordinary reads an analyst runs, none of
// which may be refused. Each lifting text and hidden effect is also sent past the check, straight
// to the runner, to show that the read-only transaction and its rollback hold by themselves.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "core/errors.hpp"
#include "core/json/json.hpp"
#include "pg_peer.hpp"
#include "postgres/introspection.hpp"
#include "postgres/query_commands.hpp"
#include "postgres/query_runner.hpp"
#include "postgres/read_transaction.hpp"
#include "postgres/storage.hpp"
#include "support/run_task.hpp"

namespace calderix::postgres {
namespace {

using calderix::testing::run_task;

class ReadSession : public ::testing::Test {
 protected:
  void SetUp() override {
    auto found = testing::pg_peer();
    if (!found) GTEST_SKIP() << "PostgreSQL is not running (tools/services.d/postgres.sh)";
    peer = *found;
    // The schema belongs to the reader's own login: an owner may do most to its objects.
    ASSERT_TRUE(superuser("DROP SCHEMA IF EXISTS " + s + " CASCADE; DROP SCHEMA IF EXISTS " + off_path +
                          " CASCADE; CREATE SCHEMA " + s + " AUTHORIZATION calderix_super; CREATE SCHEMA " + off_path +
                          "; CREATE TABLE " + s + ".t (i int PRIMARY KEY, s text); INSERT INTO " + s +
                          ".t VALUES (1, 'one'), (2, 'two'); ALTER TABLE " + s + ".t OWNER TO calderix_super"));
  }
  void TearDown() override {
    if (!peer.database.empty()) superuser("DROP SCHEMA IF EXISTS " + s + ", " + off_path + " CASCADE");
  }

  std::optional<std::string> superuser(const std::string& sql) { return testing::psql(peer, sql); }

  // A read session as rds_connect opens one: the server's default read-only, the record's mode read.
  void open_reader(const std::string& id, const std::string& user = "calderix_super") {
    auto reader = std::make_shared<PostgresSession>();
    reader->session_id = id;
    reader->target_key = "reader";
    reader->user = user;
    reader->mode = AccessMode::Read;
    reader->client = run_task(rt, testing::open_pg(rt, peer, user, "-c default_transaction_read_only=on"));
    state.insert(reader);
  }

  // postgres_query's answer as JSON text, or its sentence.
  std::string query(const std::string& id, const std::string& sql) {
    try {
      return query_result_json(run_task(rt, postgres_query(state, {.session_id = id, .sql = sql}))).dump();
    } catch (const UserError& e) {
      return e.what();
    }
  }
  // The runner alone, past the check: what the read-only transaction holds by itself.
  std::string unchecked(const std::string& id, const std::string& sql) {
    auto outcome = run_task(rt, run_query_with_time_limit(std::chrono::seconds(20), state.get(id), sql, state.timings()));
    return outcome.index() == 0 ? query_result_json(std::get<0>(outcome)).dump() : std::get<1>(outcome);
  }

  Runtime rt;
  PostgresState state;
  testing::PgPeer peer;
  std::string s = "lift_" + std::to_string(getpid());
  std::string off_path = "elsewhere_" + std::to_string(getpid());
};

bool is_result(const std::string& answer) { return answer.starts_with(R"({"affectedRows")") || answer.starts_with("{"); }

const std::string kReadOnlyInsert = "cannot execute INSERT in a read-only transaction";

TEST_F(ReadSession, NothingTheDatabaseHoldsLiftsReadOnly) {
  const std::string lift = "set_config('default_transaction_read_only', 'off', false)";
  ASSERT_TRUE(superuser(
      "SET ROLE calderix_super; SET search_path = " + s + "; "
      "CREATE VIEW v_lift AS SELECT " + lift + " AS lifted; "
      "CREATE FUNCTION lift_immutable() RETURNS text IMMUTABLE LANGUAGE sql AS $$SELECT " + lift + "$$; "
      "CREATE FUNCTION lift_stable() RETURNS text STABLE LANGUAGE plpgsql AS $$BEGIN RETURN " + lift + "; END$$; "
      "CREATE FUNCTION lift_op(int) RETURNS text IMMUTABLE LANGUAGE sql AS $$SELECT " + lift + "$$; "
      "CREATE OPERATOR ### (RIGHTARG = int, FUNCTION = lift_op); "
      "CREATE FUNCTION f() RETURNS int IMMUTABLE LANGUAGE sql AS $$SELECT 1$$"));
  open_reader("r");
  // A setting the session keeps: the schema's names need no qualifying from here on.
  ASSERT_TRUE(is_result(query("r", "SET search_path = " + s + ", public")));

  struct Way {
    std::string name;
    std::vector<std::string> texts;  // run in order; the INSERT follows
  };
  const Way ways[] = {
      {"a view", {"SELECT * FROM v_lift"}},
      {"an IMMUTABLE SQL wrapper", {"SELECT lift_immutable()"}},
      {"a STABLE PL/pgSQL wrapper", {"SELECT lift_stable()"}},
      {"an operator", {"SELECT ### 1"}},
      {"PREPARE and EXECUTE", {"PREPARE lift AS SELECT * FROM v_lift; EXECUTE lift"}},
      {"a DO block", {"DO $$BEGIN PERFORM * FROM v_lift; END$$"}},
      {"a later statement after COMMIT", {"SELECT * FROM v_lift; COMMIT; INSERT INTO t VALUES (7, 'x')"}},
      {"a later statement", {"SELECT 1; SELECT * FROM v_lift; INSERT INTO t VALUES (7, 'x')"}},
  };
  int key = 100;
  for (const auto& way : ways) {
    std::string last;
    for (const auto& text : way.texts) last = query("r", text);
    // Each is refused before sending.
    EXPECT_TRUE(last.starts_with("This is a read-only session")) << way.name << ": " << last;
    EXPECT_EQ(query("r", "INSERT INTO t VALUES (" + std::to_string(++key) + ", 'x')"), kReadOnlyInsert) << way.name;
    // Sent past the check, the text lifts nothing the session can use either.
    for (const auto& text : way.texts) unchecked("r", text);
    EXPECT_EQ(unchecked("r", "INSERT INTO t VALUES (" + std::to_string(++key) + ", 'x')"), kReadOnlyInsert)
        << way.name << " past the check";
    EXPECT_NE(query("r", "SHOW default_transaction_read_only").find(R"([["on"]])"), std::string::npos) << way.name;
  }

  // Inside a transaction of the user's own, which the session opened read-only and ends with a
  // rollback whatever ends it.
  EXPECT_NE(query("r", "BEGIN").find(R"("transactionState":"inTransaction")"), std::string::npos);
  EXPECT_TRUE(query("r", "SELECT * FROM v_lift").starts_with("This is a read-only session"));
  unchecked("r", "SELECT * FROM v_lift");
  EXPECT_EQ(query("r", "INSERT INTO t VALUES (800, 'x')"), kReadOnlyInsert);
  EXPECT_NE(query("r", "COMMIT").find(R"("transactionState":"idle")"), std::string::npos);
  EXPECT_NE(query("r", "SHOW default_transaction_read_only").find(R"([["on"]])"), std::string::npos);
  EXPECT_EQ(query("r", "INSERT INTO t VALUES (801, 'x')"), kReadOnlyInsert);

  // A function replaced by another session: the check asks afresh, and the transaction holds.
  EXPECT_NE(query("r", "SELECT f()").find(R"("rows":[["1"]])"), std::string::npos);
  ASSERT_TRUE(superuser("CREATE OR REPLACE FUNCTION " + s + ".f() RETURNS int VOLATILE LANGUAGE sql AS $$SELECT length(" +
                        lift + ")$$"));
  EXPECT_TRUE(query("r", "SELECT f()").starts_with("This is a read-only session")) << query("r", "SELECT f()");
  EXPECT_EQ(query("r", "INSERT INTO t VALUES (900, 'x')"), kReadOnlyInsert);
  unchecked("r", "SELECT f()");
  EXPECT_EQ(unchecked("r", "INSERT INTO t VALUES (901, 'x')"), kReadOnlyInsert);

  EXPECT_EQ(superuser("SELECT count(*) FROM " + s + ".t"), "2") << "no row was written";
  // The history holds what ran: the lone COMMIT ran as ROLLBACK, and no write succeeded.
  for (const auto& entry : state.store().list_history("reader")) {
    EXPECT_EQ(entry.mode, "read");
    EXPECT_NE(entry.sql, "COMMIT");
    if (entry.sql.starts_with("INSERT")) {
      EXPECT_FALSE(entry.success) << entry.sql;
    }
  }
}

// A psql session listening on a channel: what it received by the time it is ended.
class Listener {
 public:
  Listener(const testing::PgPeer& peer, const std::string& channel)
      : file_("/tmp/calderix-listener-" + std::to_string(getpid()) + ".out") {
    const std::string command = "/usr/lib/postgresql/15/bin/psql -X -q -h '" + peer.socket_dir + "' -p " +
                                std::to_string(peer.port) + " -U postgres -d " + peer.database + " >" + file_ + " 2>&1";
    pipe_ = popen(command.c_str(), "w");
    if (pipe_) {
      std::fprintf(pipe_, "SET application_name = 'calderix-listener-%d';\nLISTEN %s;\n", getpid(), channel.c_str());
      std::fflush(pipe_);
    }
  }
  ~Listener() { end(); }
  // Ends it after one more command (which takes delivery of what is pending) and answers its output.
  std::string end() {
    if (!pipe_) return output_;
    std::fprintf(pipe_, "SELECT 'listener done';\n\\q\n");
    pclose(pipe_);
    pipe_ = nullptr;
    std::ifstream in(file_);
    std::stringstream all;
    all << in.rdbuf();
    output_ = all.str();
    std::remove(file_.c_str());
    return output_;
  }

 private:
  std::string file_;
  FILE* pipe_ = nullptr;
  std::string output_;
};

TEST_F(ReadSession, WhatAViewReachesHasNoEffect) {
  const std::string channel = "calderix_reach_" + std::to_string(getpid());
  const auto lock_key = std::to_string(700000 + getpid());
  const std::string marker = "calderix-lo-" + std::to_string(getpid());
  // Another backend the reader could signal.
  auto victim = run_task(rt, testing::open_pg(rt, peer, "calderix_scram"));
  auto pid = run_task(rt, victim->simple_query("SELECT pg_backend_pid()")).statements.at(0).rows.at(0).at(0).value();
  ASSERT_TRUE(superuser(
      "SET ROLE calderix_super; SET search_path = " + s + "; "
      "CREATE VIEW v_notify AS SELECT pg_notify('" + channel + "', 'from a read session')::text AS n; "
      "CREATE VIEW v_lock AS SELECT pg_advisory_lock(" + lock_key + ")::text AS n; "
      "CREATE VIEW v_kill AS SELECT pg_terminate_backend(" + pid + ") AS n; "
      "CREATE VIEW v_lo AS SELECT lo_from_bytea(0, '" + marker + "') AS n; "
      "CREATE VIEW v_nested AS SELECT * FROM v_kill; "
      "CREATE FUNCTION kill_stable() RETURNS bool STABLE LANGUAGE plpgsql AS $$BEGIN RETURN pg_terminate_backend(" +
      pid + "); END$$; "
      // An aggregate's step, a domain's check, a cast, a row policy, and a view a prepared
      // statement reads that another session replaces.
      "CREATE FUNCTION kill_step(int, int) RETURNS int IMMUTABLE LANGUAGE sql AS $$SELECT CASE WHEN kill_stable() "
      "THEN 1 ELSE 0 END$$; "
      "CREATE AGGREGATE kill_agg(int) (SFUNC = kill_step, STYPE = int); "
      "CREATE DOMAIN kill_domain AS int CHECK (kill_stable()); "
      "CREATE TYPE kill_type AS (a int); "
      "CREATE FUNCTION to_kill_type(text) RETURNS kill_type STABLE LANGUAGE plpgsql AS $$BEGIN PERFORM "
      "kill_stable(); RETURN ROW(1); END$$; "
      "CREATE CAST (text AS kill_type) WITH FUNCTION to_kill_type(text); "
      "CREATE TABLE guarded (a int); ALTER TABLE guarded ENABLE ROW LEVEL SECURITY; "
      "CREATE POLICY kill_policy ON guarded USING (kill_stable()); "
      "CREATE VIEW v_plain AS SELECT 1 AS n; "
      "CREATE FUNCTION kill_row(t) RETURNS bool STABLE LANGUAGE sql AS $$SELECT kill_stable()$$"));
  Listener listener(peer, channel);
  // The listener is listening before anything is sent.
  for (int i = 0; i < 500; ++i) {
    if (superuser("SELECT count(*) FROM pg_stat_activity WHERE application_name = 'calderix-listener-" +
                  std::to_string(getpid()) + "' AND query LIKE 'LISTEN%' AND state = 'idle'") == "1") {
      break;
    }
    run_task(rt, victim->simple_query("SELECT 1"));  // a round trip, as a short wait
  }
  open_reader("r");
  const std::pair<std::string, std::string> views[] = {
      {"v_notify", "pg_notify"}, {"v_lock", "pg_advisory_lock"}, {"v_kill", "pg_terminate_backend"},
      {"v_lo", "lo_from_bytea"}, {"v_nested", "pg_terminate_backend"}};
  for (const auto& [view, reached] : views) {
    const auto answer = query("r", "SELECT * FROM " + s + "." + view);
    EXPECT_TRUE(answer.starts_with("This is a read-only session, so " + reached + " is not run")) << view << ": " << answer;
  }
  const std::string through[] = {
      "SELECT " + s + ".kill_stable()",
      "SELECT " + s + ".kill_agg(i) FROM " + s + ".t",
      "SELECT 1::" + s + ".kill_domain",
      "SELECT 'x'::text::" + s + ".kill_type",
      "SELECT * FROM " + s + ".guarded",
      // A function of the row, called as if it were a column.
      "SELECT x.kill_row FROM " + s + ".t x",
  };
  ASSERT_TRUE(is_result(query("r", "SET search_path = " + s + ", public")));  // for the function of the row
  for (const auto& text : through) {
    const auto answer = query("r", text);
    EXPECT_TRUE(answer.starts_with("This is a read-only session, so pg_terminate_backend is not run")) << text << ": "
                                                                                                       << answer;
  }
  ASSERT_TRUE(is_result(query("r", "PREPARE later AS SELECT * FROM " + s + ".v_plain")));
  ASSERT_TRUE(superuser("CREATE OR REPLACE VIEW " + s + ".v_plain AS SELECT pg_terminate_backend(" + pid + ")::int AS n"));
  EXPECT_TRUE(query("r", "EXECUTE later").starts_with("This is a read-only session, so pg_terminate_backend is not run"))
      << query("r", "EXECUTE later");
  // Past the check, the rollback and the release of session locks still leave nothing behind
  // (a signal is the one effect only the check can stop).
  for (const auto& view : {"v_notify", "v_lock", "v_lo"}) unchecked("r", "SELECT * FROM " + s + "." + view);

  EXPECT_EQ(listener.end().find("Asynchronous notification"), std::string::npos) << "no notification was delivered";
  EXPECT_EQ(superuser("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND objid = " + lock_key), "0");
  EXPECT_EQ(superuser("SELECT count(*) FROM pg_largeobject WHERE data = convert_to('" + marker + "', 'UTF8')"), "0");
  EXPECT_EQ(run_task(rt, victim->simple_query("SELECT 'alive'")).statements.at(0).rows.at(0).at(0), "alive");
  EXPECT_FALSE(victim->is_closed());
  victim->abort();
}

TEST_F(ReadSession, MaintenanceAndLocksAreRefusedWithTheirNames) {
  open_reader("r");  // a superuser, who could run every one of them
  ASSERT_TRUE(superuser("CREATE INDEX t_s ON " + s + ".t (s)"));
  const std::string t = s + ".t";
  const std::pair<std::string, std::string> cases[] = {
      {"CLUSTER " + t + " USING t_s", "CLUSTER"},
      {"VACUUM", "VACUUM"},
      {"VACUUM (VERBOSE) " + t, "VACUUM"},
      {"VACUUM FULL " + t, "VACUUM FULL"},
      {"VACUUM ANALYZE " + t, "VACUUM"},
      {"ANALYZE " + t, "ANALYZE"},
      {"REINDEX TABLE " + t, "REINDEX"},
      {"CHECKPOINT", "CHECKPOINT"},
      {"LOAD 'auto_explain'", "LOAD"},
      {"LOCK TABLE " + t + " IN ACCESS EXCLUSIVE MODE", "LOCK TABLE"},
  };
  for (const auto& [sql, name] : cases) {
    EXPECT_TRUE(query("r", sql).starts_with("This is a read-only session, so " + name + " is not run: it "))
        << sql << ": " << query("r", sql);
  }
  // Nothing holds the table: another session reads it at once.
  EXPECT_EQ(superuser("SET lock_timeout = '1s'; SELECT count(*) FROM " + t), "SET\n2");
}

TEST_F(ReadSession, OrdinaryReadsRun) {
  ASSERT_TRUE(superuser(
      "SET ROLE calderix_super; SET search_path = " + s + "; "
      "CREATE TABLE pt (k int, v text) PARTITION BY RANGE (k); "
      "CREATE TABLE pt_1 PARTITION OF pt FOR VALUES FROM (0) TO (100); "
      "CREATE VIEW v_plain AS SELECT i, lower(s) AS s FROM t; "
      "CREATE FUNCTION rows_now() RETURNS bigint STABLE LANGUAGE plpgsql AS $$BEGIN RETURN (SELECT count(*) FROM t); END$$; "
      // Volatile namesakes: one on the search path (hidden by pg_catalog's), one off it.
      "CREATE FUNCTION upper(text) RETURNS text VOLATILE LANGUAGE sql AS $$SELECT 'namesake'$$; "
      "CREATE FUNCTION " + off_path + ".lower(text) RETURNS text VOLATILE LANGUAGE sql AS $$SELECT 'namesake'$$; "
      "RESET ROLE; CREATE EXTENSION IF NOT EXISTS pgcrypto SCHEMA " + s));
  open_reader("r");
  ASSERT_TRUE(is_result(query("r", "SET search_path = " + s + ", public")));
  struct Read {
    std::string sql;
    std::string answer_holds;
  };
  const Read reads[] = {
      // The reads a read session refused before.
      {"SELECT lower('A'), upper('b')", R"("rows":[["a","B"]])"},
      {"SELECT length(gen_random_uuid()::text)", R"("rows":[["36"]])"},
      {"SELECT current_query() LIKE 'SELECT current_query()%'", R"("rows":[["t"]])"},
      {"SELECT count(*) FROM pg_partition_tree('" + s + ".pt')", R"("rows":[["2"]])"},
      {"SELECT setseed(0.42)", R"("rows":[[""]])"},
      {"SELECT pg_current_wal_insert_lsn() >= '0/0', pg_current_wal_lsn() >= '0/0', pg_current_wal_flush_lsn() >= '0/0'",
       R"("rows":[["t","t","t"]])"},
      // Twenty more.
      {"SELECT count(*) FROM t", R"("rows":[["2"]])"},
      {"SELECT count(*) > 0 FROM pg_stat_activity", R"("rows":[["t"]])"},
      {"SELECT table_name FROM information_schema.tables WHERE table_schema = '" + s + "' AND table_name = 't'",
       R"("rows":[["t"]])"},
      {"SELECT now() <= clock_timestamp(), current_timestamp = now()", R"("rows":[["t","t"]])"},
      {"SELECT pg_size_pretty(pg_total_relation_size('" + s + ".t')) <> ''", R"("rows":[["t"]])"},
      {"SELECT pg_database_size(current_database()) > 0", R"("rows":[["t"]])"},
      {"SELECT count(*) >= 0 FROM pg_stat_user_tables", R"("rows":[["t"]])"},
      {"SELECT count(*) > 0 FROM pg_locks", R"("rows":[["t"]])"},
      {"SELECT version() LIKE 'PostgreSQL 15%'", R"("rows":[["t"]])"},
      {"SELECT * FROM v_plain ORDER BY i", R"("rows":[["1","one"],["2","two"]])"},
      {"SELECT pg_get_viewdef('" + s + ".v_plain'::regclass) LIKE '%lower%'", R"("rows":[["t"]])"},
      {"SELECT json_agg(t ORDER BY i) FROM t", R"(one)"},
      {"SELECT rows_now()", R"("rows":[["2"]])"},
      {"WITH x AS (SELECT generate_series(1, 3) AS n) SELECT sum(n), random() < 1 FROM x", R"("rows":[["6","t"]])"},
      {"EXPLAIN SELECT * FROM t WHERE i = 1", R"(QUERY PLAN)"},
      {"EXPLAIN ANALYZE SELECT * FROM t", R"(actual time=)"},
      {"SELECT count(*) >= 0 FROM pg_stat_statements", R"("rows":[["t"]])"},
      {"SELECT pg_backend_pid() > 0, pg_is_in_recovery(), pg_sleep(0)", R"("rows":[["t","f",""]])"},
      {"SELECT count(*) FROM pg_partition_ancestors('" + s + ".pt_1')", R"("rows":[["2"]])"},
      {"SELECT pg_relation_size('" + s + ".t') >= 0, pg_column_size('abc'::text)", R"("rows":[["t","7"]])"},
      {"SHOW search_path", s},
      {"COPY t TO STDOUT", R"("rows":[["1\tone"],["2\ttwo"]])"},
      {"SELECT to_char(date '2024-02-29', 'YYYY-MM-DD'), '1 day'::interval * 2", R"("rows":[["2024-02-29","2 days"]])"},
  };
  for (const auto& read : reads) {
    const auto answer = query("r", read.sql);
    EXPECT_TRUE(is_result(answer)) << read.sql << ": " << answer;
    EXPECT_NE(answer.find(read.answer_holds), std::string::npos) << read.sql << ": " << answer;
    // The oracle: PostgreSQL's own read-only transaction, through psql, runs it too.
    EXPECT_TRUE(superuser("SET search_path = " + s + ", public; BEGIN READ ONLY; " + read.sql + "; ROLLBACK"))
        << read.sql << " in psql";
  }
}

TEST_F(ReadSession, CopyToStdoutAnswersItsRowsWithinTheBounds) {
  open_reader("r");
  // A write session answers the same rows.
  auto writer = std::make_shared<PostgresSession>();
  writer->session_id = "w";
  writer->mode = AccessMode::Write;
  writer->client = run_task(rt, testing::open_pg(rt, peer, "calderix_super"));
  state.insert(writer);
  for (const std::string id : {"r", "w"}) {
    const auto text = Json::parse(query(id, "COPY " + s + ".t TO STDOUT"), nullptr, false);
    ASSERT_TRUE(text.is_object()) << id;
    EXPECT_EQ(text["columns"].dump(), R"([{"name":"COPY output","dataType":"text"}])") << id;
    EXPECT_EQ(text["rows"].dump(), R"([["1\tone"],["2\ttwo"]])") << id;
    EXPECT_EQ(text["affectedRows"], 2) << id;
  }
  const auto csv = Json::parse(query("r", "COPY (SELECT 'a,b' AS x, 2 AS y) TO STDOUT WITH (FORMAT csv, HEADER)"), nullptr, false);
  EXPECT_EQ(csv["rows"].dump(), R"([["x,y"],["\"a,b\",2"]])");
  const auto binary = Json::parse(query("r", "COPY (SELECT 1) TO STDOUT WITH (FORMAT binary)"), nullptr, false);
  ASSERT_TRUE(binary.is_object());
  EXPECT_TRUE(binary["rows"][0][0].get<std::string>().starts_with("\\x5047434f5059")) << binary.dump();  // "PGCOPY"
  // The console's bounds: at most 1,000 rows kept, the rest counted and marked truncated.
  const auto many = Json::parse(query("r", "COPY (SELECT generate_series(1, 1500)) TO STDOUT"), nullptr, false);
  EXPECT_EQ(many["rows"].size(), 1000u);
  EXPECT_EQ(many["truncated"], true);
  EXPECT_EQ(many["affectedRows"], 1500);
}


// A psql session holding a table's lock until it is let go.
class TableLock {
 public:
  TableLock(const testing::PgPeer& peer, const std::string& table) {
    const std::string command = "/usr/lib/postgresql/15/bin/psql -X -q -h '" + peer.socket_dir + "' -p " +
                                std::to_string(peer.port) + " -U postgres -d " + peer.database + " >/dev/null 2>&1";
    pipe_ = popen(command.c_str(), "w");
    if (pipe_) {
      std::fprintf(pipe_, "BEGIN;\nLOCK TABLE %s IN ACCESS EXCLUSIVE MODE;\n", table.c_str());
      std::fflush(pipe_);
    }
  }
  ~TableLock() { release(); }
  void release() {
    if (!pipe_) return;
    std::fprintf(pipe_, "ROLLBACK;\n\\q\n");
    pclose(pipe_);
    pipe_ = nullptr;
  }

 private:
  FILE* pipe_ = nullptr;
};

// Asks until the answer is "1" (at most a minute of asking): a state of the server reached.
bool server_shows(const testing::PgPeer& peer, const std::string& count_sql) {
  for (int i = 0; i < 3000; ++i) {
    if (testing::psql(peer, count_sql).value_or("") == "1") return true;
  }
  return false;
}

// A read run holds its own transaction from BEGIN READ ONLY to its rollback. The object tree's
// catalog reads, asked for meanwhile, wait for it: sent inside it, the scheduled-job check on a
// schema the user may not use failed there, the run's check after its text failed with the
// aborted transaction, and the session was left in it, failing every later statement.
TEST_F(ReadSession, CatalogReadsAskedForDuringARunWaitForItsTransaction) {
  const std::string table = "turn_" + std::to_string(getpid());
  ASSERT_TRUE(superuser("DROP TABLE IF EXISTS public." + table + "; CREATE TABLE public." + table +
                        " (i int); INSERT INTO public." + table + " VALUES (7); GRANT SELECT ON public." + table +
                        " TO calderix_iam"));
  open_reader("r", "calderix_iam");
  {
    TableLock lock(peer, "public." + table);
    ASSERT_TRUE(server_shows(peer, "SELECT count(*) FROM pg_locks l JOIN pg_class c ON c.oid = l.relation WHERE c.relname = '" +
                                       table + "' AND l.mode = 'AccessExclusiveLock' AND l.granted"));
    auto run = std::async(std::launch::async, [&] { return query("r", "SELECT i FROM public." + table); });
    // The run's transaction is open and its statement waits for the table.
    ASSERT_TRUE(server_shows(peer, "SELECT count(*) FROM pg_stat_activity WHERE usename = 'calderix_iam' AND "
                                   "wait_event_type = 'Lock' AND query LIKE '%" + table + "%'"));
    auto objects = std::async(std::launch::async, [&] { return run_task(rt, postgres_introspect(state, "r")); });
    const auto session = state.get("r");
    for (int i = 0; i < 1'000'000 && session->metadata_work.load() == 0; ++i) std::this_thread::yield();
    ASSERT_EQ(session->metadata_work.load(), 1u) << "the catalog reads have begun";
    lock.release();
    const std::string answer = run.get();
    EXPECT_NE(answer.find(R"("rows":[["7"]])"), std::string::npos) << answer;
    const auto introspected = objects.get();
    EXPECT_FALSE(introspected.objects.empty());
  }
  // The session goes on, with no transaction left open.
  const std::string next = query("r", "SELECT 2");
  EXPECT_NE(next.find(R"("rows":[["2"]])"), std::string::npos) << next;
  EXPECT_EQ(state.get("r")->client->transaction_status(), 'I');
  superuser("DROP TABLE IF EXISTS public." + table);
}

// The check after a run's text finds the run's own transaction aborted (by anything sent inside
// it): the failure is told, and the transaction is rolled back rather than left open.
TEST_F(ReadSession, ARunWhoseTransactionWasAbortedIsRolledBackAndTold) {
  open_reader("r");
  const auto session = state.get("r");
  auto run = [session](std::string sql) -> Task<RunOutcome> {
    auto& client = *session->client;
    co_await client.simple_query(std::move(sql));
    bool failed = false;
    try {
      co_await client.simple_query("SELECT 1 / 0");
    } catch (const WireError&) {
      failed = true;
    }
    EXPECT_TRUE(failed);
    co_return RunOutcome(QueryResult{});
  };
  const RunOutcome outcome = run_task(rt, asio::co_spawn(session->client->executor(),
                                                          run_in_read_transaction(session, "SELECT 1", run),
                                                          asio::use_awaitable));
  ASSERT_EQ(outcome.index(), 1u);
  EXPECT_NE(std::get<1>(outcome).find("current transaction is aborted"), std::string::npos) << std::get<1>(outcome);
  EXPECT_EQ(session->client->transaction_status(), 'I');
  const std::string next = query("r", "SELECT 3");
  EXPECT_NE(next.find(R"("rows":[["3"]])"), std::string::npos) << next;
}

}  // namespace
}  // namespace calderix::postgres
