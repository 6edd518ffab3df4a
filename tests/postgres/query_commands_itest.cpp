// postgres_query and postgres_catalog against the real server: the statement under the cursor,
// the default limit, EXPLAIN, the transaction state after each run, and the catalog lists with
// names that need escaping.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <limits>

#include "core/errors.hpp"
#include "core/json/json.hpp"
#include "pg_peer.hpp"
#include "postgres/query_commands.hpp"
#include "postgres/query_runner.hpp"
#include "support/run_task.hpp"

namespace calderix::postgres {
namespace {

using calderix::testing::run_task;

// googletest builds a new fixture for each test, so each one has its own runtime, state and server
// connection. Within a test the calls share the connection of "s1", so a transaction or setting
// left by one query is still there for the next.
class QueryCommands : public ::testing::Test {
 protected:
  // A skip here keeps the test body from running, but TearDown still runs, with a default peer and
  // an empty schema list.
  void SetUp() override {
    auto found = testing::pg_peer();
    if (!found) GTEST_SKIP() << "PostgreSQL is not running (tools/services.d/postgres.sh)";
    peer = *found;
    auto session = std::make_shared<PostgresSession>();
    session->session_id = "s1";
    // Connected without a read-only default: a write session.
    session->mode = AccessMode::Write;
    // This call also registers the peer's CA file, so it stands before the TLS configuration that
    // the session keeps is built. open_pg builds one of its own and does not hand it back.
    session->client = run_task(rt, testing::open_pg(rt, peer, "calderix_scram"));
    session->tls = std::get<TlsConfig>(build_rds_tls_config(rds_ca_bundle_pem()));
    session->host = peer.tls_name;
    session->route.host = peer.tls_name;
    session->route.local_port = peer.port;
    // Inserted last, once every field is filled in. The tests then reach the session by its id.
    state.insert(session);
  }
  void TearDown() override {
    // An empty list would make the DROP a syntax error, so nothing is sent when no schema was
    // made. CASCADE takes the tables, views, sequences and functions along.
    if (!schemas.empty()) testing::psql(peer, "DROP SCHEMA IF EXISTS " + schemas + " CASCADE");
  }

  // A schema of this process with the tables given, readable by the test user; answers its name.
  std::string make_schema(const std::string& name, const std::string& tables_sql) {
    // Double quotes keep single quotes, backslashes and letter case as they are. The name itself
    // must not contain a double quote, which would end the identifier.
    std::string quoted = "\"" + name + "\"";
    // Noted before the schema is created, so TearDown tries to drop it whatever happens below; IF
    // EXISTS covers the case that it was never made.
    schemas += (schemas.empty() ? "" : ", ") + quoted;
    // psql sends the whole -c text as one request, so without transaction commands in tables_sql
    // the statements take effect together or not at all. The first DROP clears what an earlier
    // process with the same id may have left. The SELECT grant must come after tables_sql, because
    // ALL TABLES covers only tables that exist at that moment.
    auto made = testing::psql(peer, "DROP SCHEMA IF EXISTS " + quoted + " CASCADE; CREATE SCHEMA " + quoted +
                                        "; GRANT USAGE ON SCHEMA " + quoted + " TO calderix_scram; " + tables_sql +
                                        "; GRANT SELECT ON ALL TABLES IN SCHEMA " + quoted + " TO calderix_scram");
    EXPECT_TRUE(made.has_value()) << name;
    return name;
  }

  // The answer as JSON, or the sentence.
  std::string query(QueryRequest r) {
    // An empty id stands for "s1", so a test names a session only when it wants another one, such
    // as "r1" or "gone".
    r.session_id = r.session_id.empty() ? "s1" : r.session_id;
    try {
      return query_result_json(run_task(rt, postgres_query(state, std::move(r)))).dump();
    } catch (const UserError& e) {
      // Refusals by the client and errors from the server both arrive as UserError, so a test
      // compares either kind as plain text. Other exceptions are not caught here and fail the
      // test.
      return e.what();
    }
  }
  // Index 0 holds the answer and index 1 the sentence. Unlike query(), this fills in no default
  // session id, so each request names its own.
  std::variant<Json, std::string> catalog(CatalogRequest r) {
    try {
      return query_result_json(run_task(rt, postgres_catalog(state, std::move(r))));
    } catch (const UserError& e) {
      return std::string(e.what());
    }
  }
  Json rows(CatalogRequest r) {
    auto got = catalog(std::move(r));
    if (got.index() == 1) ADD_FAILURE() << std::get<1>(got);
    // After a failure the caller gets a null Json, which dumps as "null", so its own comparison
    // fails too instead of reading the wrong alternative.
    return got.index() == 0 ? std::get<0>(got)["rows"] : Json();
  }

  // Members are destroyed in reverse order, so the runtime outlives the state, whose sessions hold
  // connections that are driven on it. Keep rt declared first.
  Runtime rt;
  PostgresState state;
  testing::PgPeer peer;
  // The quoted names made so far, joined by commas, ready to stand in a single DROP SCHEMA.
  std::string schemas;
  // The process id keeps test processes that share one server from using each other's schemas.
  std::string suffix = "_" + std::to_string(getpid());
};

// With exceptions turned off, text that is not JSON gives a discarded value, for which is_object()
// is false. That is how the tests tell a sentence from an answer.
Json parsed(const std::string& answer) { return Json::parse(answer, nullptr, false); }

TEST_F(QueryCommands, RunsTheStatementUnderTheCursorWithTheDefaultLimit) {
  // The emoji counts two UTF-16 units before the cursor.
  QueryRequest r;
  r.sql = "SELECT '😀' AS e;\nSELECT g FROM generate_series(1, 600) g";
  // Counted in UTF-8 bytes the emoji would take 4, and 17 would fall just before the "e", still in
  // the first statement. The 500 rows below show that the second one ran.
  r.cursor_offset = 17;  // right after the first semicolon
  auto answer = parsed(query(r));
  ASSERT_TRUE(answer.is_object()) << query(r);
  // The series has 600 rows and the text has no LIMIT of its own, so 500 is the default limit at
  // work.
  EXPECT_EQ(answer["rows"].size(), 500u);
  EXPECT_EQ(answer["transactionState"], "idle");

  r.cursor_offset = 3;
  EXPECT_EQ(parsed(query(r))["rows"].dump(), R"([["😀"]])");

  r.cursor_offset = std::nullopt;
  EXPECT_EQ(parsed(query(r))["results"].size(), 2u);  // the whole text, two result sets

  r.sql = "SELECT 1;";
  // Here the cursor also follows a semicolon, but no statement comes after it, so the request is
  // refused instead of falling back to the one before.
  r.cursor_offset = 9;
  EXPECT_EQ(query(r), "Place the cursor inside a SQL statement or select SQL");
}

TEST_F(QueryCommands, ExplainsAndRefusesWhatCannotBeRun) {
  QueryRequest r;
  // The doubled semicolon checks that an empty trailing statement does not get in the way of the
  // EXPLAIN.
  r.sql = "SELECT 1 AS one;;";
  r.explain = "plan";
  auto plan = parsed(query(r));
  ASSERT_TRUE(plan.is_object()) << query(r);
  EXPECT_EQ(plan["columns"][0]["name"], "QUERY PLAN");
  EXPECT_EQ(plan["rows"].size(), 1u);

  r.explain = "analyze";
  auto analyzed = parsed(query(r));
  ASSERT_TRUE(analyzed.is_object()) << query(r);
  // "Actual Total Time" is a key of the JSON plan format, and it appears only when the statement
  // was really executed. Finding it confirms both the format and the ANALYZE.
  EXPECT_NE(analyzed["rows"][0][0].get<std::string>().find("Actual Total Time"), std::string::npos);

  struct Case {
    std::string sql;
    std::optional<std::string> explain;
    std::string session;
    std::string expected;
  };
  // Modes are matched with their case, so "PLAN" is no mode. SELECT … INTO creates a table, so it
  // is not analyzed although it begins with SELECT. The blank text is sent to two sessions to fix
  // the order of checks: an unknown session is reported before an empty statement.
  const Case cases[] = {
      {"SELECT 1", "PLAN", "s1", "Invalid explain mode"},
      {"SELECT 1 AS a INTO scratch_table", "analyze", "s1",
       "EXPLAIN ANALYZE runs the statement, so Calderix analyzes SELECT queries only. To analyze a write, type "
       "EXPLAIN (ANALYZE, FORMAT JSON) yourself inside BEGIN … ROLLBACK."},
      {"EXPLAIN SELECT 1", "plan", "s1", "This is already an EXPLAIN; run it to see the plan"},
      {" \n ", std::nullopt, "s1", "SQL is empty or exceeds 1 MiB"},
      {" \n ", std::nullopt, "gone", "Session closed"},
      {"SELECT * FROM no_such_table", std::nullopt, "s1", "relation \"no_such_table\" does not exist"},
  };
  for (const auto& c : cases) {
    QueryRequest q;
    q.session_id = c.session;
    q.sql = c.sql;
    q.explain = c.explain;
    EXPECT_EQ(query(q), c.expected) << c.sql;
  }
  // A text of exactly 1 MiB that the limit would extend is refused as sent.
  QueryRequest big;
  // "SELECT 1 " has 9 characters, so the padding brings the text to 1048576 bytes, and whatever is
  // added for the limit goes over.
  big.sql = "SELECT 1 " + std::string(1048576 - 9, ' ');
  EXPECT_EQ(query(big), "SQL is empty or exceeds 1 MiB");
}

TEST_F(QueryCommands, EveryTimeLimitLetsAQuickStatementFinish) {
  // None is 60 s, 0 no limit; the largest limits are never reached rather than overflowing the clock.
  const std::optional<std::uint64_t> limits[] = {std::nullopt, 0, 1, 3153600000ull, 3153600001ull,
                                                 std::numeric_limits<std::uint64_t>::max()};
  for (const auto& limit : limits) {
    QueryRequest r;
    r.sql = "SELECT 7 AS seven";
    r.timeout_seconds = limit;
    // Cells are strings whatever the column type, so the integer 7 is compared as "7". The 60 only
    // labels the missing limit in the failure message.
    EXPECT_EQ(parsed(query(r))["rows"].dump(), R"([["7"]])") << limit.value_or(60) << ": " << query(r);
  }
}

TEST_F(QueryCommands, ReportsTheTransactionStateAfterEachRun) {
  // Gives the transaction state of an answered run, or the sentence of a failed one, so both fit
  // the same comparison. The steps below depend on their order, as each starts in the transaction
  // the previous one left.
  auto state_after = [&](const std::string& sql) {
    QueryRequest r;
    r.sql = sql;
    auto text = query(r);
    auto answer = parsed(text);
    return answer.is_object() ? answer["transactionState"].get<std::string>() : text;
  };
  EXPECT_EQ(state_after("BEGIN"), "inTransaction");
  EXPECT_EQ(state_after("SELECT 1/0"), "division by zero");
  // A failed run answers with a sentence and carries no state, so the state is asked for
  // separately. "failed" means the server still holds the aborted transaction, which the ROLLBACK
  // then ends.
  EXPECT_EQ(run_task(rt, probe_transaction_state(state.get("s1"), state.timings())), "failed");
  EXPECT_EQ(state_after("ROLLBACK"), "idle");
  EXPECT_EQ(state_after("BEGIN; SELECT 1"), "inTransaction");
  EXPECT_EQ(state_after("COMMIT"), "idle");
}

TEST_F(QueryCommands, CatalogListsWithEscapedNames) {
  auto quote = make_schema("it's" + suffix, "CREATE TABLE \"it's" + suffix + "\".q (id int NOT NULL, note text)");
  auto backslash = make_schema("a\\b" + suffix, "CREATE TABLE \"a\\b" + suffix + "\".b (x int)");
  // Ends in a backslash and a quote: a naive escape would end the literal early.
  auto both = make_schema("a\\'" + suffix, "CREATE TABLE \"a\\'" + suffix + "\".c (x int); CREATE VIEW \"a\\'" +
                                               suffix + "\".v AS SELECT 1 AS one");
  // Backslash and quote are both doubled, so the three characters a\' become five, without
  // enclosing quotes. In an E'' string, doubling the quote alone would give a\'', where the
  // backslash uses up the first quote and the second ends the literal.
  EXPECT_EQ(escape_postgres_literal(std::string("a\\'")), "a\\\\''");
  EXPECT_EQ(escape_postgres_literal(std::nullopt), "");

  struct Case {
    std::string schema;
    std::string expected;
  };
  const Case cases[] = {
      {quote, R"([["q","BASE TABLE"]])"},
      {backslash, R"([["b","BASE TABLE"]])"},
      {both, R"([["c","BASE TABLE"],["v","VIEW"]])"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rows({"s1", "relations", c.schema, std::nullopt}).dump(), c.expected) << c.schema;
  }
  // Leaving out the schema is not an error for relations: the list is empty.
  EXPECT_EQ(rows({"s1", "relations", std::nullopt, std::nullopt}).dump(), "[]");
  // Each row holds the name, the type in the server's full spelling (int becomes integer) and
  // whether null is allowed, so NOT NULL shows as "NO".
  EXPECT_EQ(rows({"s1", "columns", quote, "q"}).dump(), R"([["id","integer","NO"],["note","text","YES"]])");

  auto schema_names = rows({"s1", "schemas", std::nullopt, std::nullopt});
  // Each row is an array with one name. The name must come back exactly as it was created, with no
  // trace of the escaping.
  EXPECT_NE(std::find(schema_names.begin(), schema_names.end(), Json::array({both})), schema_names.end());
  auto databases = catalog({"s1", "databases", "ignored", "ignored"});
  // The message is built only when the assertion fails, and index 1 is then the one in use, so the
  // get does not throw. Databases are listed although a schema and a relation were passed, so both
  // are ignored for this kind.
  ASSERT_EQ(databases.index(), 0u) << std::get<1>(databases);
  EXPECT_EQ(std::get<0>(databases)["columns"].dump(), R"([{"name":"name","dataType":"name"}])");
  EXPECT_NE(std::get<0>(databases)["rows"].dump().find("\"" + peer.database + "\""), std::string::npos);
  // A catalog answer does not report the session's transaction state, unlike a query, which says
  // "idle" or "inTransaction".
  EXPECT_EQ(std::get<0>(databases)["transactionState"], "unknown");
  EXPECT_TRUE(std::get<0>(databases)["results"].empty());
}

TEST_F(QueryCommands, CatalogRefusals) {
  struct Case {
    CatalogRequest request;
    std::string expected;
  };
  // Kinds are matched exactly, with no trimming or case folding. "gone" with the kind "tables" is
  // refused for its kind, so the kind is checked before the session. The length 19 is needed
  // because a plain literal would stop at the NUL after "public": 6 characters, the NUL and 12
  // more. The last schema name alone fills 1 MiB, so the SQL around it exceeds the limit.
  const Case cases[] = {
      {{"s1", "Schemas", std::nullopt, std::nullopt}, "Invalid catalog request"},
      {{"s1", " schemas", std::nullopt, std::nullopt}, "Invalid catalog request"},
      {{"gone", "tables", std::nullopt, std::nullopt}, "Invalid catalog request"},
      {{"gone", "schemas", std::nullopt, std::nullopt}, "Session closed"},
      {{"s1", "relations", std::string("public\0' OR true --", 19), std::nullopt},
       "The SQL contains a NUL character, which PostgreSQL cannot receive; remove it and run again."},
      {{"s1", "relations", std::string(1048576, 'x'), std::nullopt}, "SQL is empty or exceeds 1 MiB"},
  };
  for (const auto& c : cases) {
    auto got = catalog(c.request);
    EXPECT_EQ(got.index() == 1 ? std::get<1>(got) : "answered", c.expected) << c.request.kind;
  }
}

TEST_F(QueryCommands, CatalogKeepsTheFirstThousandNames) {
  // lpad gives t0001 to t1001, so sorting by text equals sorting by number. Without the padding
  // t1000 would come before t2, and the checks on the first and last row would not hold.
  auto many = make_schema("many" + suffix, "DO $$ BEGIN FOR i IN 1..1001 LOOP EXECUTE format('CREATE TABLE \"many" +
                                               suffix + "\".%I (x int)', 't' || lpad(i::text, 4, '0')); END LOOP; END $$");
  auto got = catalog({"s1", "relations", many, std::nullopt});
  ASSERT_EQ(got.index(), 0u) << std::get<1>(got);
  auto& answer = std::get<0>(got);
  // Of 1001 tables the first 1000 are kept: index 999 is t1000, t1001 is dropped, and the
  // truncated flag says so.
  ASSERT_EQ(answer["rows"].size(), 1000u);
  EXPECT_EQ(answer["rows"][0][0], "t0001");
  EXPECT_EQ(answer["rows"][999][0], "t1000");
  EXPECT_TRUE(answer["truncated"].get<bool>());
}

}  // namespace
}  // namespace calderix::postgres

namespace calderix::postgres {
namespace {

TEST_F(QueryCommands, AReadSessionRefusesWhatWouldLiftReadOnly) {
  auto schema = make_schema("readmode" + suffix, "CREATE TABLE \"readmode" + suffix + "\".t(a int)");
  // make_schema grants SELECT only. With INSERT granted as well, a table that stays empty cannot
  // be put down to a missing privilege.
  ASSERT_TRUE(testing::psql(peer, "GRANT INSERT ON \"" + schema + "\".t TO calderix_scram"));
  const std::string table = "\"" + schema + "\".t";
  auto reader = std::make_shared<PostgresSession>();
  reader->session_id = "r1";
  reader->mode = AccessMode::Read;
  // The startup option makes the server itself open transactions read-only, so this session has
  // two layers: the check before sending and the server's own default.
  reader->client = run_task(rt, testing::open_pg(rt, peer, "calderix_scram", "-c default_transaction_read_only=on"));
  state.insert(reader);
  auto in_read = [&](const std::string& sql) { return query({.session_id = "r1", .sql = sql}); };
  const std::string refusal =
      "This is a read-only session, so statements that ask for a read-write transaction or change "
      "transaction_read_only or default_transaction_read_only are not run. Connect in write mode to change data.";

  // One sentence must answer every spelling: other letter case, a quoted name, a schema prefix, a
  // nested call, a name computed at run time, and a DO block in another language, which is refused
  // even though its body names no setting.
  const std::vector<std::string> refused = {
      "BEGIN READ WRITE; INSERT INTO " + table + " VALUES (1); COMMIT",
      "START TRANSACTION ISOLATION LEVEL SERIALIZABLE, READ WRITE",
      "BEGIN; SET TRANSACTION READ WRITE; INSERT INTO " + table + " VALUES (2); COMMIT",
      "SET SESSION CHARACTERISTICS AS TRANSACTION READ WRITE",
      "SET default_transaction_read_only = off",
      "set LOCAL \"Transaction_Read_Only\" TO 0",
      "RESET default_transaction_read_only",
      "SELECT set_config('default_transaction_read_only', 'off', false)",
      "SELECT pg_catalog.set_config('TRANSACTION_READ_ONLY', 'off', true)",
      "SELECT set_config(lower('DEFAULT_TRANSACTION_READ_ONLY'), 'off', false)",
      "WITH x AS (SELECT set_config('transaction_read_only', 'off', true)) SELECT * FROM x",
      "DO $$BEGIN PERFORM set_config('default_transaction_read_only', 'off', false); END$$",
      "DO $$BEGIN EXECUTE 'SET default_' || 'transaction_read_only = off'; END$$",
      "DO LANGUAGE plperl $$ 1 $$",
      "ALTER ROLE CURRENT_USER SET default_transaction_read_only = off",
      // Syntax the parser does not know is judged by its words.
      "SELECT 1 MERGE_ACTION(); BEGIN READ/**/WRITE",
  };
  for (const auto& sql : refused) EXPECT_EQ(in_read(sql), refusal) << sql;
  // Two of the texts insert a row and commit, so they would show up here had they been sent. psql
  // uses a connection of its own and sees committed rows only.
  EXPECT_EQ(testing::psql(peer, "SELECT count(*) FROM " + table), "0");

  struct Allowed {
    std::string sql;
    std::string answer_holds;
  };
  // The order matters. BEGIN READ ONLY leaves a transaction open that the COMMIT ends, and DISCARD
  // ALL cannot run inside one. RESET ALL and DISCARD ALL return to the values the connection
  // started with, and there the read-only default came from the startup options, so it stays on,
  // as the INSERT after the loop confirms.
  const std::vector<Allowed> allowed = {
      {"SHOW transaction_read_only", R"([["on"]])"},
      {"SELECT current_setting('default_transaction_read_only')", R"([["on"]])"},
      {"SET application_name = 'reader'; SHOW application_name", R"([["reader"]])"},
      // A transaction of the user's own: opened first in a text, ended by a COMMIT on its own.
      {"BEGIN READ ONLY; SELECT 1", R"("transactionState":"inTransaction")"},
      {"COMMIT", R"("transactionState":"idle")"},
      {"RESET ALL", R"({"columns")"},
      {"DISCARD ALL", R"({"columns")"},
      {"DO $$BEGIN PERFORM 1; END$$", R"({"columns")"},
  };
  for (const auto& a : allowed) {
    EXPECT_NE(in_read(a.sql).find(a.answer_holds), std::string::npos) << a.sql << ": " << in_read(a.sql);
  }
  // The server's default stands behind the check.
  EXPECT_EQ(in_read("INSERT INTO " + table + " VALUES (3)"), "cannot execute INSERT in a read-only transaction");
  // A write session sends such statements as typed.
  state.get("s1")->mode = AccessMode::Write;
  // No session is named, so query() uses "s1". Outside a transaction block PostgreSQL answers SET
  // TRANSACTION with a warning, not an error, so an ordinary answer is expected.
  const auto written = query({.sql = "SET TRANSACTION READ WRITE"});
  EXPECT_TRUE(written.starts_with(R"({"columns")")) << written;
}

}  // namespace
}  // namespace calderix::postgres

namespace calderix::postgres {
namespace {

// refused_as("nextval", "changes a sequence") gives "This is a read-only session, so nextval is
// not run: it changes a sequence. Connect in write mode to run it." Pass the name as the text
// writes it, with its schema prefix but without quotes.
std::string refused_as(const std::string& what_runs, const std::string& what_it_does) {
  return "This is a read-only session, so " + what_runs + " is not run: it " + what_it_does +
         ". Connect in write mode to run it.";
}

TEST_F(QueryCommands, AReadSessionRefusesWhatWritesOrSignalsBeforeSendingIt) {
  // stash() states no volatility and so is VOLATILE by default, and it writes a large object.
  // peek() is declared STABLE and only reads. Together they test both sides of the server's word
  // on functions the client has no list for.
  const auto schema = make_schema(
      "holds" + suffix, "CREATE TABLE \"holds" + suffix + "\".t (a int); CREATE SEQUENCE \"holds" + suffix +
                            "\".seq; CREATE FUNCTION \"holds" + suffix +
                            "\".stash() RETURNS oid LANGUAGE sql AS $$SELECT lo_from_bytea(0, 'stashed')$$; "
                            "CREATE FUNCTION \"holds" + suffix +
                            "\".peek() RETURNS int LANGUAGE sql STABLE AS $$SELECT 7$$");
  const std::string s = "\"" + schema + "\"";
  ASSERT_TRUE(testing::psql(peer, "GRANT USAGE, UPDATE ON SEQUENCE " + s + ".seq TO calderix_scram"));
  // Large objects belong to no schema, and the counts below cover the whole database, so the test
  // has to start from none. Otherwise the 0 and the 5 further down would mean nothing.
  ASSERT_EQ(testing::psql(peer, "SELECT count(*) FROM pg_largeobject_metadata"), "0");
  // The reader is a superuser: what it may do on the server is no guide to what it may send.
  auto reader = std::make_shared<PostgresSession>();
  reader->session_id = "r1";
  reader->mode = AccessMode::Read;
  reader->client = run_task(rt, testing::open_pg(rt, peer, "calderix_super", "-c default_transaction_read_only=on"));
  state.insert(reader);
  state.get("s1")->mode = AccessMode::Write;

  const std::string objects = "writes large objects";
  const std::string kNeedsProgramRole =
      "must be superuser or have privileges of the pg_execute_server_program role to COPY to or from an external "
      "program";
  struct Case {
    std::string sql;
    std::string refusal;
    // Where the plain role lacks the right, this is the server's own error, which shows that the
    // text did reach the server.
    std::string written;  // what the answer of a write session (a plain role) holds
  };
  // In the write run nextval must come before setval: it gives 1 only on an untouched sequence,
  // and after setval to 40 it would give 41. That 1 also shows that the read session never
  // advanced the sequence.
  const Case cases[] = {
      {"SELECT lo_from_bytea(0, 'written by a read session')", refused_as("lo_from_bytea", objects), R"("dataType":"oid"}],"rows":[[")"},
      {"SELECT pg_catalog.lo_create(0)", refused_as("pg_catalog.lo_create", objects), R"("dataType":"oid"}],"rows":[[")"},
      {"SELECT \"lo_creat\"(-1)", refused_as("lo_creat", objects), R"("dataType":"oid"}],"rows":[[")"},
      {"SELECT lo_import('/etc/hostname')", refused_as("lo_import", objects), "permission denied for function lo_import"},
      {"SELECT lo_export(1, '/tmp/calderix-lo-export')", refused_as("lo_export", "writes a file on the server"), "permission denied for function lo_export"},
      {"SELECT lo_put(1, 0, 'x')", refused_as("lo_put", objects), "large object 1 does not exist"},
      {"SELECT lowrite(0, 'x')", refused_as("lowrite", objects), "invalid large-object descriptor: 0"},
      {"SELECT lo_unlink(1)", refused_as("lo_unlink", objects), "large object 1 does not exist"},
      {"SELECT lo_truncate(0, 0)", refused_as("lo_truncate", objects), "invalid large-object descriptor: 0"},
      {"COPY (SELECT 1) TO PROGRAM 'true'", refused_as("COPY … TO PROGRAM", "runs a program on the server"), kNeedsProgramRole},
      {"COPY " + s + ".t FROM PROGRAM 'echo 1'", refused_as("COPY … FROM PROGRAM", "runs a program on the server"), kNeedsProgramRole},
      {"SELECT pg_terminate_backend(0)", refused_as("pg_terminate_backend", "signals another session"), R"("rows":[["f"]])"},
      {"SELECT pg_cancel_backend(0)", refused_as("pg_cancel_backend", "signals another session"), R"("rows":[["f"]])"},
      {"SELECT pg_reload_conf()", refused_as("pg_reload_conf", "signals the server"), "permission denied for function pg_reload_conf"},
      {"SELECT pg_rotate_logfile()", refused_as("pg_rotate_logfile", "signals the server"), "permission denied for function pg_rotate_logfile"},
      {"NOTIFY calderix_channel", refused_as("NOTIFY", "sends a notification"), R"({"columns":[],"rows":[])"},
      {"SELECT pg_notify('calderix_channel', 'x')", refused_as("pg_notify", "sends a notification"), R"("rows":[[""]])"},
      {"SELECT nextval('" + s + ".seq')", refused_as("nextval", "changes a sequence"), R"("rows":[["1"]])"},
      {"SELECT setval('" + s + ".seq', 40)", refused_as("setval", "changes a sequence"), R"("rows":[["40"]])"},
      {"SELECT set_config('application_name', 'x', false)",
       refused_as("set_config", "changes a setting, and settings can lift read-only mode (SET changes the others)"), R"("rows":[["x"]])"},
      {"SELECT pg_advisory_lock(1), pg_advisory_unlock(1)",
       refused_as("pg_advisory_lock", "takes or releases an advisory lock"), R"("rows":[["","t"]])"},
      {"SELECT pg_try_advisory_xact_lock(2)", refused_as("pg_try_advisory_xact_lock", "takes or releases an advisory lock"),
       R"("rows":[["t"]])"},
      {"SELECT * FROM dblink('dbname=x', 'SELECT 1') AS t(a int)",
       refused_as("dblink", "reaches another database, where this session's read-only mode does not hold"), "function dblink(unknown, unknown) does not exist"},
      {"SELECT postgres_fdw_get_connections()",
       refused_as("postgres_fdw_get_connections", "reaches another database, where this session's read-only mode does not hold"),
       "function postgres_fdw_get_connections() does not exist"},
      // The server's word on volatility: a function of the schema that writes, and one of pg_catalog.
      {"SELECT " + s + ".stash()",
       "This is a read-only session, so " + schema +
           ".stash is not run: the server marks it volatile, so it may change data. Connect in write mode to run it.",
       R"("dataType":"oid"}],"rows":[[")"},
      {"SELECT pg_stat_reset()",
       "This is a read-only session, so pg_stat_reset is not run: the server marks it volatile, so it may change "
       "data. Connect in write mode to run it.",
       "permission denied for function pg_stat_reset"},
      // Nested and later in the text.
      {"WITH x AS (SELECT 1) SELECT (SELECT lo_from_bytea(0, 'x') FROM x)", refused_as("lo_from_bytea", objects), R"("dataType":"oid"}],"rows":[[")"},
      {"SELECT 1; SELECT length(lo_get(lo_create(0)))", refused_as("lo_create", objects), "does not exist"},
      {"CREATE TEMP TABLE tt (a oid DEFAULT lo_create(0))", refused_as("lo_create", objects), R"({"columns":[],"rows":[])"},
  };
  // The read session goes through all the cases before the write session sends any, so the count
  // of 0 that follows speaks for the read session alone.
  for (const auto& c : cases) EXPECT_EQ(query({.session_id = "r1", .sql = c.sql}), c.refusal) << c.sql;
  EXPECT_EQ(testing::psql(peer, "SELECT count(*) FROM pg_largeobject_metadata"), "0");

  // What a read session may still call: volatile functions that only read, and the others.
  struct Allowed {
    std::string sql;
    std::string answer_holds;
  };
  // random, clock_timestamp, pg_sleep and gen_random_uuid are volatile too, so volatility alone
  // does not decide. A function the server does not know is passed on, and the user sees the
  // server's own error.
  const Allowed allowed[] = {
      {"SELECT random() < 1, clock_timestamp() > now(), pg_sleep(0), length(gen_random_uuid()::text)",
       R"("rows":[["t","t","","36"]])"},
      {"SELECT pg_relation_size('" + s + ".t'), " + s + ".peek(), lower('A')", R"("rows":[["0","7","a"]])"},
      {"SELECT no_such_function()", "function no_such_function() does not exist"},
  };
  for (const auto& a : allowed) {
    const auto answer = query({.session_id = "r1", .sql = a.sql});
    EXPECT_NE(answer.find(a.answer_holds), std::string::npos) << a.sql << ": " << answer;
  }
  // A server that cannot answer for a call means the text is not sent.
  EXPECT_NE(query({.session_id = "r1", .sql = "BEGIN; SELECT 1/0"}).find("division by zero"), std::string::npos);
  // Whether upper is volatile has to be asked of the server, which answers no query in an aborted
  // transaction. Without an answer the call counts as refused, and the server's reason is quoted
  // in the sentence.
  EXPECT_EQ(query({.session_id = "r1", .sql = "SELECT upper('x')"}),
            "This is a read-only session, and the server could not say whether upper changes data (current "
            "transaction is aborted, commands ignored until end of transaction block), so it is not run.");
  // ROLLBACK calls no function, so nothing has to be asked first and the session can always leave
  // the aborted transaction this way.
  EXPECT_NE(query({.session_id = "r1", .sql = "ROLLBACK"}).find(R"("transactionState":"idle")"), std::string::npos);

  // A write session sends the same texts, and the server answers them as it sees fit.
  for (const auto& c : cases) {
    const auto answer = query({.sql = c.sql});
    EXPECT_NE(answer.find(c.written), std::string::npos) << c.sql << ": " << answer;
  }
  // Five cases keep an object: the first three, stash() and the nested lo_from_bytea. The text
  // with lo_get fails, which undoes its lo_create, and the temporary table only stores its default
  // without calling it.
  EXPECT_EQ(testing::psql(peer, "SELECT count(*) FROM pg_largeobject_metadata"), "5");
  // TearDown drops schemas only, so the objects are removed here; the next run checks that none
  // are left.
  testing::psql(peer, "SELECT lo_unlink(oid) FROM pg_largeobject_metadata");
}

}  // namespace
}  // namespace calderix::postgres
