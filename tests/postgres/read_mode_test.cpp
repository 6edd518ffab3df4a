// What a read session's check finds in a text before it is sent: the calls and statements it
// refuses wherever they stand (transaction control out of place and maintenance among them), the
// names it leaves to the server's word (calls, relations, operators), and the judgement of the
// bodies and definitions the server hands back.
#include "postgres/read_mode.hpp"

#include <gtest/gtest.h>

namespace calderix::postgres {
namespace {

// Builds the sentence shared by the refusals by name, so a case gives just the name as shown to
// the user and the effect. The whole sentence is compared, which makes a change of wording in the
// scan show up here.
std::string refused(const std::string& what_runs, const std::string& what_it_does) {
  return "This is a read-only session, so " + what_runs + " is not run: it " + what_it_does +
         ". Connect in write mode to run it.";
}

// The sentence for whatever could lift read-only mode. The cases below also expect it for DO
// blocks whose effect cannot be read from their words, such as those that use EXECUTE.
const std::string kLifts =
    "This is a read-only session, so statements that ask for a read-write transaction or change "
    "transaction_read_only or default_transaction_read_only are not run. Connect in write mode to change data.";
const std::string kLargeObjects = "writes large objects";

// A name without a schema keeps its dot, so {"", "f"} becomes ".f" and cannot be mistaken for a
// schema. An empty list gives an empty text, which is why `SELECT 1` is expected as "calls:".
std::string joined(const std::vector<QualifiedName>& names) {
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : " ") + n.schema + "." + n.name;
  return out;
}

// The refusal, or the calls as "schema.name" (".name" without a schema) joined by spaces.
std::string scanned(const std::string& sql) {
  auto scan = scan_for_read_mode(sql);
  if (scan.refusal) return *scan.refusal;
  return "calls:" + joined(scan.calls);
}

// The refusal, or the relations and operators.
std::string named(const ReadModeScan& scan) {
  if (scan.refusal) return *scan.refusal;
  return "relations:" + joined(scan.relations) + " operators:" + joined(scan.operators);
}

TEST(ReadMode, RefusesWritersAndSignalsWhereverTheyStand) {
  struct Case {
    std::string sql;
    std::string expected;
  };
  // Names are compared as the server would read them: unquoted ones in lower case, quotes removed
  // and U& escapes resolved, so that "lo\005fput" is lo_put. A database in front is dropped from
  // the sentence, while a schema is kept and does not prevent the refusal, as public.dblink shows.
  // For set_config the setting decides: application_name gets the general sentence,
  // default_transaction_read_only the one about lifting read-only mode.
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

// A call that is not refused by name is no approval. It is handed back in calls, so that
// volatility_refusal can judge it once the server has said how the function is marked.
TEST(ReadMode, LeavesOtherCallsToTheServersWordOnVolatility) {
  struct Case {
    std::string sql;
    std::string expected;
  };
  // Calls come in the order they stand, each name once: `s.f(1), "My Func"(2), s.f(3)` gives s.f
  // and then My Func. A procedure run by CALL is listed like a function, and plain EXPLAIN does
  // not hide the calls in its statement. COPY to STDOUT or from STDIN touches no file on the
  // server, so it passes where a path or PROGRAM is refused.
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

// The body of a DO block is a string to the SQL parser, and a text with syntax it does not know
// gives no tree at all. Both are searched word by word instead, which is coarser and may name more
// than is really called.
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
       "calls:s.bump .if"},
      // Newer syntax than the parser reads.
      {"SELECT 1 MERGE_ACTION(); SELECT dblink_exec('x')",
       refused("dblink_exec", "reaches another database, where this session's read-only mode does not hold")},
      {"SELECT 1 MERGE_ACTION(); SELECT my_fn /* c */\n (2)", "calls:.merge_action .my_fn"},
      {"SELECT 1 MERGE_ACTION(); COPY t TO STDOUT", "calls:.merge_action"},
      {"SELECT 1 MERGE_ACTION(); BEGIN READ/**/WRITE", kLifts},
  };
  for (const auto& c : cases) EXPECT_EQ(scanned(c.sql), c.expected) << c.sql;
}

// The second half of the judgement that the scan begins: given a function the server has
// described, either no refusal or the sentence to show.
TEST(ReadMode, VolatileCallsAreRefusedUnlessTheyOnlyRead) {
  const std::string volatile_sentence =
      " is not run: the server marks it volatile, so it may change data. Connect in write mode to run it.";
  struct Case {
    ReachedFunction function;
    std::optional<std::string> expected;
  };
  // The letter is PostgreSQL's mark: i for immutable, s for stable, v for volatile. The first two
  // pass in any schema. A volatile function passes when its name is on the list of those that only
  // read and it also belongs to the catalog or, with the fourth member true, to an extension. So
  // random passes from pg_catalog but not from s, and pg_stat_reset is refused although it is the
  // catalog's.
  const Case cases[] = {
      {{"pg_catalog", "lower", 'i'}, std::nullopt},
      {{"s", "lower", 's'}, std::nullopt},
      {{"pg_catalog", "random", 'v'}, std::nullopt},
      {{"pg_catalog", "pg_relation_size", 'v'}, std::nullopt},
      {{"pg_catalog", "current_query", 'v'}, std::nullopt},
      {{"pg_catalog", "pg_partition_tree", 'v'}, std::nullopt},
      {{"pg_catalog", "setseed", 'v'}, std::nullopt},
      {{"pg_catalog", "pg_current_wal_insert_lsn", 'v'}, std::nullopt},
      {{"public", "gen_random_uuid", 'v', true}, std::nullopt},
      {{"pg_catalog", "pg_stat_reset", 'v'}, "This is a read-only session, so pg_stat_reset" + volatile_sentence},
      {{"s", "bump", 'v'}, "This is a read-only session, so s.bump" + volatile_sentence},
      // An allowed name is the catalog's or an extension's: one of a user's schema may do anything.
      {{"s", "random", 'v'}, "This is a read-only session, so s.random" + volatile_sentence},
  };
  for (const auto& c : cases) {
    // The catalog's functions are shown without their schema, as users write them; the others keep
    // it, as in s.bump.
    const auto shown = c.function.schema == "pg_catalog" ? c.function.name : c.function.schema + "." + c.function.name;
    EXPECT_EQ(volatility_refusal(shown, c.function), c.expected) << shown;
  }
}

TEST(ReadMode, TransactionControlRunsOnlyWhereItCannotEndTheReadOnlyTransaction) {
  // The read-only transaction is what holds the session to reading. If a COMMIT inside a longer
  // text ended it, the statements behind would run outside it, like the INSERT in the first case.
  const auto end_alone = [](const std::string& what) {
    return "This is a read-only session, so " + what +
           " is not run here: the session ends its read-only transaction only for a COMMIT, END or ROLLBACK run on "
           "its own, without AND CHAIN. Run it on its own.";
  };
  // Position decides about BEGIN: `SELECT 1; BEGIN` is refused, while a BEGIN that comes first may
  // have statements after it.
  const std::string begin_later =
      "This is a read-only session, so BEGIN is not run after other statements of the text: the session already "
      "keeps them in a read-only transaction of its own. Put BEGIN first, or run it on its own.";
  struct Case {
    std::string sql;
    std::string expected;
    // Cases that leave this out expect None, so the refused texts of the first group check it as
    // well.
    TransactionControl control = TransactionControl::None;
  };
  // Statements are named by what they do, not as typed: `end` is reported as COMMIT and `abort` as
  // ROLLBACK. AND CHAIN is refused even when it stands alone. Going back to a savepoint stays
  // inside the transaction, so it passes with None. SettingsOnly needs the whole text to be
  // settings: SET followed by SHOW has it, SET followed by a SELECT does not.
  const Case cases[] = {
      {"SELECT * FROM a.v_lift; COMMIT; INSERT INTO a.t VALUES (7, 'x')", end_alone("COMMIT")},
      {"BEGIN READ ONLY; SELECT 1; COMMIT", end_alone("COMMIT")},
      {"SELECT 1; end", end_alone("COMMIT")},
      {"SELECT 1; ROLLBACK", end_alone("ROLLBACK")},
      {"COMMIT AND CHAIN", end_alone("COMMIT AND CHAIN")},
      {"abort and chain", end_alone("ROLLBACK AND CHAIN")},
      {"SELECT 1; BEGIN", begin_later},
      {"SELECT 1; START TRANSACTION", begin_later},
      {"PREPARE TRANSACTION 'x'", refused("PREPARE TRANSACTION", "hands the transaction over to two-phase commit")},
      {"COMMIT PREPARED 'x'", refused("COMMIT PREPARED", "ends a prepared transaction")},
      {"ROLLBACK PREPARED 'x'", refused("ROLLBACK PREPARED", "ends a prepared transaction")},
      // Run where they cannot end it early.
      {"COMMIT", "calls:", TransactionControl::Ends},
      {"END", "calls:", TransactionControl::Ends},
      {"rollback work", "calls:", TransactionControl::Ends},
      {"BEGIN", "calls:", TransactionControl::Opens},
      {"BEGIN ISOLATION LEVEL REPEATABLE READ; SELECT lower('x')", "calls:.lower", TransactionControl::Opens},
      {"SAVEPOINT s; SELECT 1; ROLLBACK TO SAVEPOINT s; RELEASE s", "calls:"},
      {"BEGIN READ WRITE", kLifts, TransactionControl::Opens},
      // Settings the session keeps.
      {"SET search_path = a, public; SHOW search_path", "calls:", TransactionControl::SettingsOnly},
      {"DISCARD ALL", "calls:", TransactionControl::SettingsOnly},
      {"SET work_mem = '8MB'; SELECT 1", "calls:", TransactionControl::None},
  };
  // The two functions answer separately, so a caller needs both. `BEGIN READ WRITE` is classed as
  // Opens although the scan refuses it, and a control other than None is therefore no permission
  // to run the text.
  for (const auto& c : cases) {
    EXPECT_EQ(scanned(c.sql), c.expected) << c.sql;
    EXPECT_EQ(read_transaction_control(c.sql), c.control) << c.sql;
  }
}

TEST(ReadMode, MaintenanceAndLocksAreRefusedByName) {
  // VACUUM FULL has a sentence of its own, because it rewrites the table and shuts other sessions
  // out, which plain VACUUM does not.
  const std::string vacuum = refused("VACUUM", "changes tables and indexes on disk and takes locks meanwhile");
  const std::string full = refused("VACUUM FULL", "rewrites a table and locks it against every other session meanwhile");
  struct Case {
    std::string sql;
    std::string expected;
  };
  // The options are read in both spellings: `VACUUM FULL a.t` and `VACUUM (FULL) a.t` get the same
  // sentence, while verbose, analyze and FREEZE leave it a plain VACUUM. `LOCK a.t` is named LOCK
  // TABLE although TABLE is not written. The DO case reaches the same sentence through the word
  // search.
  const Case cases[] = {
      {"VACUUM", vacuum},
      {"vacuum (verbose, analyze) a.t", vacuum},
      {"VACUUM FREEZE a.t", vacuum},
      {"VACUUM FULL a.t", full},
      {"VACUUM (FULL) a.t", full},
      {"ANALYZE a.t", refused("ANALYZE", "writes the planner's statistics of the tables")},
      {"CLUSTER a.t USING t_pkey", refused("CLUSTER", "rewrites a table and locks it against every other session meanwhile")},
      {"REINDEX TABLE a.t", refused("REINDEX", "rebuilds indexes and locks their tables against writes meanwhile")},
      {"CHECKPOINT", refused("CHECKPOINT", "forces a checkpoint, writing every changed page to disk")},
      {"LOAD 'auto_explain'", refused("LOAD", "loads a library into the server process")},
      {"LOCK TABLE a.t IN ACCESS EXCLUSIVE MODE", refused("LOCK TABLE", "takes a table lock that can make other sessions wait")},
      {"SELECT 1; LOCK a.t", refused("LOCK TABLE", "takes a table lock that can make other sessions wait")},
      {"DO $$BEGIN VACUUM; END$$", vacuum},
      // EXPLAIN ANALYZE runs the statement, in the read-only transaction.
      {"EXPLAIN ANALYZE SELECT 1", "calls:"},
  };
  for (const auto& c : cases) EXPECT_EQ(scanned(c.sql), c.expected) << c.sql;
}

TEST(ReadMode, NamesTheRelationsAndOperatorsTheServerIsAskedAbout) {
  struct Case {
    std::string sql;
    std::string expected;
  };
  // Names are collected without working out what they refer to. The CTE w is listed as ".w" beside
  // the real table t, and in a DO body even keywords are listed, because words are all there is to
  // go by. Operators are found in plain expressions, in OPERATOR(schema.name), before ANY and in
  // ORDER BY ... USING, and built-in ones such as = are included.
  const Case cases[] = {
      {"SELECT * FROM a.v_lift", "relations:a.v_lift operators:"},
      {"WITH w AS (SELECT 1) SELECT * FROM w, t JOIN \"S\".\"T\" ON true", "relations:.w .t S.T operators:"},
      {"SELECT 1 ### 2, 3 OPERATOR(z.===) 4, a = b", "relations: operators:.### z.=== .="},
      {"SELECT 1 WHERE 2 @@@ ANY (SELECT 3) ORDER BY 1 USING <<<", "relations: operators:.@@@ .<<<"},
      {"PREPARE p AS SELECT * FROM a.v", "relations:a.v operators:"},
      {"DO $$BEGIN PERFORM * FROM a.v_lift; END$$", "relations:.begin .perform .from a.v_lift .end operators:"},
  };
  for (const auto& c : cases) EXPECT_EQ(named(scan_for_read_mode(c.sql)), c.expected) << c.sql;

  // What the server hands back is judged as the text would be.
  EXPECT_EQ(scan_relation_text(" SELECT set_config('default_transaction_read_only'::text, 'off'::text, false) AS s;")
                .refusal,
            kLifts);
  // `v_term.pg_terminate_backend` is a column that shares its name with a refused function. With
  // no parenthesis after it, it is not a call and the view is not refused.
  EXPECT_EQ(named(scan_relation_text(" SELECT v_term.pg_terminate_backend\n   FROM a.v_term;")),
            "relations:a.v_term operators:");
  // The language decides how a body is read. This SQL one holds a statement like any typed text;
  // the plpgsql ones below have the forms of a DO block's body.
  EXPECT_EQ(scan_function_body("a.f", "sql", "SELECT pg_notify('c', 'x')").refusal,
            refused("pg_notify", "sends a notification"));
  EXPECT_EQ(scan_function_body("a.f", "plpgsql", "BEGIN PERFORM pg_advisory_lock(1); END").refusal,
            refused("pg_advisory_lock", "takes or releases an advisory lock"));
  // EXECUTE in a stored function gets a sentence that names the function, unlike EXECUTE in a DO
  // block, which has no name to give and gets the one about lifting read-only mode.
  EXPECT_EQ(scan_function_body("a.f", "plpgsql", "BEGIN RETURN QUERY EXECUTE 'SELECT 1'; END").refusal,
            "This is a read-only session, so a.f is not run: it builds statements at run time (EXECUTE), which the "
            "session cannot check before sending. Connect in write mode to run it.");
  // The body of an internal function is the name of the server's own routine, so a function made
  // under another name is judged by what it stands for, while the sentence shows the name the user
  // called.
  EXPECT_EQ(scan_function_body("a.kill", "internal", "pg_terminate_backend").refusal,
            refused("a.kill", "signals another session"));
  // A body in a language the scan does not read gives no refusal here, in contrast to a DO block
  // in plpython3u, which is refused above. An empty refusal therefore does not mean that the body
  // was found to be read-only.
  EXPECT_FALSE(scan_function_body("a.f", "plpython3u", "import os").refusal);
  EXPECT_EQ(scanned("SELECT 1; SELECT 2"), "calls:");
}

}  // namespace
}  // namespace calderix::postgres
