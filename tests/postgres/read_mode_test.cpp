// What a read session's check finds in a text before it is sent: the calls and statements it
// refuses wherever they stand, and the calls it leaves to the server's word on volatility.
#include "postgres/read_mode.hpp"

#include <gtest/gtest.h>

namespace calderix::postgres {
namespace {

std::string refused(const std::string& what_runs, const std::string& what_it_does) {
  return "This is a read-only session, so " + what_runs + " is not run: it " + what_it_does +
         ". Connect in write mode to run it.";
}

const std::string kLifts =
    "This is a read-only session, so statements that ask for a read-write transaction or change "
    "transaction_read_only or default_transaction_read_only are not run. Connect in write mode to change data.";
const std::string kLargeObjects = "writes large objects";

// The refusal, or the calls as "schema.name" (".name" without a schema) joined by spaces.
std::string scanned(const std::string& sql) {
  auto scan = scan_for_read_mode(sql);
  if (scan.refusal) return *scan.refusal;
  std::string calls;
  for (const auto& call : scan.calls) calls += (calls.empty() ? "" : " ") + call.schema + "." + call.name;
  return "calls:" + calls;
}

TEST(ReadMode, RefusesWritersAndSignalsWhereverTheyStand) {
  struct Case {
    std::string sql;
    std::string expected;
  };
  const Case cases[] = {
      {"SELECT lo_from_bytea(0, 'x')", refused("lo_from_bytea", kLargeObjects)},
      {"select LO_CREATE(0)", refused("lo_create", kLargeObjects)},
      {"SELECT pg_catalog.lo_creat(-1)", refused("pg_catalog.lo_creat", kLargeObjects)},
      {"SELECT \"lo_unlink\"(1)", refused("lo_unlink", kLargeObjects)},
      {"SELECT calderix_test.pg_catalog.lowrite(0, 'x')", refused("pg_catalog.lowrite", kLargeObjects)},
      {"SELECT U&\"lo\\005fput\"(1, 0, 'x')", refused("lo_put", kLargeObjects)},
      {"SELECT lo_export(1, '/tmp/x')", refused("lo_export", "writes a file on the server")},
      // Nested: a subquery, a CTE, a function's argument, a FROM item, a DEFAULT, a later statement.
      {"SELECT (SELECT max(x) FROM (SELECT lo_import('/etc/hostname') x) s)", refused("lo_import", kLargeObjects)},
      {"WITH w AS MATERIALIZED (SELECT lo_truncate(0, 0)) SELECT 1", refused("lo_truncate", kLargeObjects)},
      {"SELECT length(lo_get(lo_from_bytea(0, 'x')))", refused("lo_from_bytea", kLargeObjects)},
      {"SELECT * FROM nextval('s')", refused("nextval", "changes a sequence")},
      {"CREATE TEMP TABLE t (a bigint DEFAULT setval('s', 1))", refused("setval", "changes a sequence")},
      {"SELECT 1; SELECT 2; SELECT pg_notify('c', 'p')", refused("pg_notify", "sends a notification")},
      {"PREPARE p AS SELECT pg_terminate_backend(1)", refused("pg_terminate_backend", "signals another session")},
      {"DECLARE c CURSOR FOR SELECT pg_cancel_backend(1)", refused("pg_cancel_backend", "signals another session")},
      {"EXPLAIN ANALYZE SELECT pg_reload_conf()", refused("pg_reload_conf", "signals the server")},
      {"SELECT CASE WHEN true THEN pg_rotate_logfile() END", refused("pg_rotate_logfile", "signals the server")},
      {"SELECT set_config('application_name', 'x', false)",
       refused("set_config", "changes a setting, and settings can lift read-only mode (SET changes the others)")},
      {"SELECT pg_advisory_xact_lock(1)", refused("pg_advisory_xact_lock", "takes or releases an advisory lock")},
      {"SELECT pg_try_advisory_lock_shared(1)",
       refused("pg_try_advisory_lock_shared", "takes or releases an advisory lock")},
      {"SELECT * FROM public.dblink('host=x', 'select 1') AS t(a int)",
       refused("public.dblink", "reaches another database, where this session's read-only mode does not hold")},
      {"SELECT postgres_fdw_disconnect_all()",
       refused("postgres_fdw_disconnect_all", "reaches another database, where this session's read-only mode does not hold")},
      {"NOTIFY channel, 'payload'", refused("NOTIFY", "sends a notification")},
      {"COPY (SELECT 1) TO PROGRAM 'touch /tmp/x'", refused("COPY … TO PROGRAM", "runs a program on the server")},
      {"COPY t FROM PROGRAM 'cat /etc/passwd'", refused("COPY … FROM PROGRAM", "runs a program on the server")},
      {"COPY t TO '/tmp/out.csv'", refused("COPY … TO a file", "writes a file on the server")},
      {"ALTER SYSTEM SET work_mem = '64MB'", refused("ALTER SYSTEM", "writes the server's configuration file")},
      // What lifts read-only keeps its own sentence.
      {"SELECT set_config('default_transaction_read_only', 'off', false)", kLifts},
      {"BEGIN READ WRITE", kLifts},
      {"SET SESSION CHARACTERISTICS AS TRANSACTION READ WRITE", kLifts},
      // The first refusal in the text is the one named.
      {"SELECT nextval('s'), lo_create(0)", refused("nextval", "changes a sequence")},
  };
  for (const auto& c : cases) EXPECT_EQ(scanned(c.sql), c.expected) << c.sql;
}

TEST(ReadMode, LeavesOtherCallsToTheServersWordOnVolatility) {
  struct Case {
    std::string sql;
    std::string expected;
  };
  const Case cases[] = {
      {"SELECT 1", "calls:"},
      {"SELECT count(*), lower(name) FROM t WHERE f(a) > 0 GROUP BY 2", "calls:.count .lower .f"},
      {"SELECT s.f(1), \"My Func\"(2), s.f(3)", "calls:s.f .My Func"},
      {"SELECT * FROM generate_series(1, 3) g, LATERAL (SELECT random()) r", "calls:.generate_series .random"},
      {"CALL s.proc(1)", "calls:s.proc"},
      {"EXPLAIN SELECT pg_sleep(1)", "calls:.pg_sleep"},
      // Names that look like the refused ones but are not theirs.
      {"SELECT lo_get(1), currval('s'), current_setting('x')", "calls:.lo_get .currval .current_setting"},
      {"COPY t TO STDOUT; COPY t FROM STDIN", "calls:"},
      {"LISTEN channel", "calls:"},
  };
  for (const auto& c : cases) EXPECT_EQ(scanned(c.sql), c.expected) << c.sql;
}

TEST(ReadMode, DoBlocksAndUnparsedTextsAreJudgedByTheirWords) {
  struct Case {
    std::string sql;
    std::string expected;
  };
  const Case cases[] = {
      {"DO $$BEGIN PERFORM lo_create(0); END$$", refused("lo_create", kLargeObjects)},
      {"DO $$BEGIN PERFORM \"LO_UNLINK\"(1); END$$", refused("LO_UNLINK", kLargeObjects)},
      {"DO $$BEGIN NOTIFY c; END$$", refused("NOTIFY", "sends a notification")},
      {"DO $$BEGIN COPY t TO '/tmp/x'; END$$", refused("COPY … TO a file", "writes a file on the server")},
      {"DO $$BEGIN COPY (SELECT 1) TO PROGRAM 'x'; END$$", refused("COPY … PROGRAM", "runs a program on the server")},
      {"DO $$BEGIN ALTER /* */ SYSTEM SET work_mem = 1; END$$",
       refused("ALTER SYSTEM", "writes the server's configuration file")},
      {"DO $$BEGIN EXECUTE 'SELECT 1'; END$$", kLifts},
      {"DO LANGUAGE plpython3u $$ 1 $$", kLifts},
      // Every word followed by a parenthesis is asked about, past comments and blanks.
      {"DO $$DECLARE n int := s.bump /* why */ (1); BEGIN IF (n > 0) THEN PERFORM 1; END IF; END$$",
       "calls:.bump .if"},
      // Newer syntax than the parser reads.
      {"SELECT 1 MERGE_ACTION(); SELECT dblink_exec('x')",
       refused("dblink_exec", "reaches another database, where this session's read-only mode does not hold")},
      {"SELECT 1 MERGE_ACTION(); SELECT my_fn /* c */\n (2)", "calls:.merge_action .my_fn"},
      {"SELECT 1 MERGE_ACTION(); COPY t TO STDOUT", "calls:.merge_action"},
      {"SELECT 1 MERGE_ACTION(); BEGIN READ/**/WRITE", kLifts},
  };
  for (const auto& c : cases) EXPECT_EQ(scanned(c.sql), c.expected) << c.sql;
}

TEST(ReadMode, VolatileCallsAreRefusedUnlessTheyOnlyRead) {
  const std::string volatile_sentence =
      " is not run: the server marks it volatile, so it may change data. Connect in write mode to run it.";
  struct Case {
    FunctionCall call;
    CallVolatility volatility;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {{"", "lower"}, {false, false}, std::nullopt},
      {{"", "random"}, {true, false}, std::nullopt},
      {{"pg_catalog", "pg_relation_size"}, {true, false}, std::nullopt},
      {{"", "pg_stat_reset"}, {true, false}, "This is a read-only session, so pg_stat_reset" + volatile_sentence},
      {{"s", "bump"}, {false, true}, "This is a read-only session, so s.bump" + volatile_sentence},
      // A volatile function of the allowed name in another schema could be the one called.
      {{"", "random"}, {true, true}, "This is a read-only session, so random" + volatile_sentence},
  };
  for (const auto& c : cases) EXPECT_EQ(volatility_refusal(c.call, c.volatility), c.expected) << c.call.name;

  VolatilityCache cache;
  cache.keep({"s", "f"}, {false, true});
  EXPECT_FALSE(cache.find({"", "f"}));
  EXPECT_FALSE(cache.find({"", "s\1f"}));
  ASSERT_TRUE(cache.find({"s", "f"}));
  EXPECT_TRUE(cache.find({"s", "f"})->volatile_elsewhere);
}

}  // namespace
}  // namespace calderix::postgres
