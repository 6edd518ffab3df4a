// The console's commands beyond running statements, against the real server: transactions and
// their state, the history rows that runs leave, introspection and object source on a small
// schema of this process (with a paused scheduled job), table scripts, and top statements on
// both clusters (with and without the preloaded extension) and in a quoted schema.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <future>
#include <thread>

#include <boost/asio/co_spawn.hpp>

#include "core/errors.hpp"
#include "core/json/json.hpp"
#include "pg_peer.hpp"
#include "postgres/introspection.hpp"
#include "postgres/object_source.hpp"
#include "postgres/query_commands.hpp"
#include "postgres/query_runner.hpp"
#include "postgres/session_commands.hpp"
#include "postgres/storage.hpp"
#include "postgres/top_statements.hpp"
#include "support/run_task.hpp"

namespace calderix::postgres {
namespace {

using calderix::testing::run_task;

// Every test gets its own runtime, state and open write session "s1", but the server is shared
// with other tests and processes. Names of tables, schemas and databases therefore carry the
// process id, and what a test makes must be registered for TearDown.
class ConsoleCommands : public ::testing::Test {
 protected:
  // GTEST_SKIP returns from here, so no session is opened and the test body doesn't run. TearDown
  // still runs, but finds both lists empty.
  void SetUp() override {
    auto found = testing::pg_peer();
    if (!found) GTEST_SKIP() << "PostgreSQL is not running (tools/services.d/postgres.sh)";
    peer = *found;
    open_session("s1", "calderix_scram", peer);
  }
  // The sessions in state can still be connected at this point. WITH (FORCE) ends their
  // connections, since PostgreSQL refuses to drop a database that is in use. The statements go
  // through peer, which stays on the main database because other_database changes a copy.
  void TearDown() override {
    for (const auto& sql : cleanups) testing::psql(peer, sql);
    for (const auto& db : databases) testing::psql(peer, "DROP DATABASE IF EXISTS " + db + " WITH (FORCE)");
  }

  // Fills a session by hand instead of going through the connect command. The target key is
  // "target-" plus the id, which is why the tests look up history under "target-s1" and a saved
  // introspection under "target-super".
  void open_session(const std::string& id, const std::string& user, const testing::PgPeer& where,
                    AccessMode mode = AccessMode::Write) {
    auto session = std::make_shared<PostgresSession>();
    session->session_id = id;
    session->target_key = "target-" + id;
    session->database = where.database;
    session->user = user;
    session->mode = mode;
    // A read session connects with read-only as its default, as connect does.
    std::optional<std::string> options;
    if (mode == AccessMode::Read) options = "-c default_transaction_read_only=on";
    session->client = run_task(rt, testing::open_pg(rt, where, user, options));
    // std::get throws if the builder returned something other than a config, so a bad bundle fails
    // the test here.
    session->tls = std::get<TlsConfig>(build_rds_tls_config(rds_ca_bundle_pem()));
    session->host = where.tls_name;
    // Inserted last, once the client and the TLS settings are in place, so a lookup by id finds a
    // complete session.
    state.insert(session);
  }

  // Returns the text of a UserError, or "" when fn throws nothing. Exceptions of other types pass
  // through and fail the test.
  std::string sentence(const std::function<void()>& fn) {
    try {
      fn();
    } catch (const UserError& e) {
      return e.what();
    }
    return "";
  }
  // Returns the new state or the text of the refusal in one string, so a test can compare either
  // with a single check: "idle" in one case, "Session closed" in another.
  std::string transaction(const std::string& action, const std::string& session = "s1") {
    try {
      return run_task(rt, postgres_transaction(state, session, action)).transaction_state;
    } catch (const UserError& e) {
      return e.what();
    }
  }
  // Runs on "s1" and returns the state after the statement or the error text. An unset history is
  // passed on as unset, which leaves a row just as true does; false leaves none.
  std::string run(const std::string& sql, std::optional<bool> history = std::nullopt) {
    QueryRequest r;
    r.session_id = "s1";
    r.sql = sql;
    r.record_history = history;
    try {
      return run_task(rt, postgres_query(state, r)).transaction_state;
    } catch (const UserError& e) {
      return e.what();
    }
  }
  // The "error: " prefix keeps a refusal from being taken for source text.
  std::string source(ObjectRef o, const std::string& session = "s1") {
    try {
      return run_task(rt, postgres_object_source(state, session, std::move(o)));
    } catch (const UserError& e) {
      return std::string("error: ") + e.what();
    }
  }

  // Declared before state, so it is destroyed after it: the sessions in state hold clients that
  // were opened on this runtime.
  Runtime rt;
  PostgresState state;
  testing::PgPeer peer;
  // Statements for TearDown, run in the order they were added. Register one before creating its
  // object, so that a failed assertion in between still leaves nothing behind.
  std::vector<std::string> cleanups;
  std::vector<std::string> databases;
  std::string suffix = std::to_string(getpid());
};

TEST_F(ConsoleCommands, TransactionsMoveTheProbedState) {
  EXPECT_EQ(transaction("begin"), "inTransaction");
  EXPECT_EQ(transaction("begin"), "inTransaction");  // the server only warns
  EXPECT_EQ(run("SELECT 1/0"), "division by zero");
  // The failed run gave back just its error text, so the state has to be asked for separately. An
  // error inside a transaction block leaves it failed until it is ended.
  EXPECT_EQ(run_task(rt, probe_transaction_state(state.get("s1"), state.timings())), "failed");
  EXPECT_EQ(transaction("rollback"), "idle");
  EXPECT_EQ(transaction("begin"), "inTransaction");
  EXPECT_EQ(transaction("commit"), "idle");
  // COMMIT of a failed transaction is answered with a rollback: it says so, and the session is idle.
  EXPECT_EQ(transaction("begin"), "inTransaction");
  // Together with the first division by zero this makes the two history rows counted at the end: a
  // failed statement is recorded too.
  EXPECT_EQ(run("SELECT 1/0"), "division by zero");
  EXPECT_EQ(transaction("commit"), "A statement had failed in the transaction, so PostgreSQL rolled it back: nothing was committed.");
  EXPECT_EQ(run_task(rt, probe_transaction_state(state.get("s1"), state.timings())), "idle");
  // The action is checked before the session. "Commit" on the unknown session "gone" is reported
  // as an invalid action, and just the valid "begin" gets as far as "Session closed". "BEGIN"
  // shows that case matters.
  const std::pair<std::string, std::string> refused[] = {
      {"BEGIN", "s1"}, {"Commit", "gone"}, {"", "gone"}, {"begin", "gone"}};
  EXPECT_EQ(transaction(refused[0].first, refused[0].second), "Invalid transaction action");
  EXPECT_EQ(transaction(refused[1].first, refused[1].second), "Invalid transaction action");
  EXPECT_EQ(transaction(refused[2].first, refused[2].second), "Invalid transaction action");
  EXPECT_EQ(transaction(refused[3].first, refused[3].second), "Session closed");
  // Only the statements run through postgres_query left history rows.
  EXPECT_EQ(state.store().list_history("target-s1").size(), 2u);
}

TEST_F(ConsoleCommands, CommitInAReadSessionSaysItRolledBack) {
  open_session("r1", "calderix_scram", peer, AccessMode::Read);
  const std::string rolled_back = "This is a read-only session, so its transaction was rolled back: nothing was committed.";
  EXPECT_EQ(transaction("begin", "r1"), "inTransaction");
  // The commit is answered with a sentence instead of a state, yet the transaction is over: the
  // probe that follows finds the session idle.
  EXPECT_EQ(transaction("commit", "r1"), rolled_back);
  EXPECT_EQ(run_task(rt, probe_transaction_state(state.get("r1"), state.timings())), "idle");
  // With no transaction open there is nothing to roll back, and nothing to say.
  EXPECT_EQ(transaction("commit", "r1"), "idle");
  EXPECT_EQ(transaction("rollback", "r1"), "idle");
}

TEST_F(ConsoleCommands, EveryRunThatReachesTheSessionLeavesAHistoryRow) {
  std::string table = "e_hist_" + suffix;
  cleanups.push_back("DROP TABLE IF EXISTS " + table);
  // 1500 rows are more than both limits tested below, 500 and 1000. History is off so that the
  // setup leaves no row of its own.
  run("CREATE TABLE " + table + " AS SELECT g FROM generate_series(1, 1500) g", false);
  struct Case {
    std::string sql;
    std::optional<bool> history;
    std::string recorded_sql;  // "" for no row
    std::optional<std::int64_t> rows;
    bool success;
  };
  // A SELECT without a limit is run and recorded with LIMIT 500. One with LIMIT 1200 keeps its
  // text, but 1000 rows are counted. The UPDATE records its 7 changed rows. Two statements in one
  // text get neither a limit nor a row count. Blank text is recorded as it was sent, as a failure.
  const Case cases[] = {
      {"SELECT g FROM " + table, std::nullopt, "SELECT g FROM " + table + " LIMIT 500", 500, true},
      {"SELECT g FROM " + table + " LIMIT 1200", true, "SELECT g FROM " + table + " LIMIT 1200", 1000, true},
      {"UPDATE " + table + " SET g = g WHERE g <= 7", true, "UPDATE " + table + " SET g = g WHERE g <= 7", 7, true},
      {"SELECT 1; SELECT 2", std::nullopt, "SELECT 1; SELECT 2", std::nullopt, true},
      {"SELECT * FROM no_such_table_" + suffix, std::nullopt, "SELECT * FROM no_such_table_" + suffix + " LIMIT 500",
       std::nullopt, false},
      {"   ", std::nullopt, "   ", std::nullopt, false},
      {"SELECT 42", false, "", std::nullopt, true},
  };
  for (const auto& c : cases) {
    // The cases share one target and its rows add up, so a case is judged by the difference it
    // makes and not by a fixed count.
    auto before = state.store().list_history("target-s1");
    run(c.sql, c.history);
    auto after = state.store().list_history("target-s1");
    if (c.recorded_sql.empty()) {
      EXPECT_EQ(after.size(), before.size()) << c.sql;
      continue;
    }
    // This must stop the test on failure, because after[0] is read next. The list has the newest
    // row first, so after[0] belongs to the run just made.
    ASSERT_EQ(after.size(), before.size() + 1) << c.sql;
    EXPECT_EQ(after[0].sql, c.recorded_sql);
    EXPECT_EQ(after[0].row_count, c.rows) << c.sql;
    EXPECT_EQ(after[0].success, c.success) << c.sql;
    EXPECT_EQ(after[0].username, "calderix_scram");
    EXPECT_EQ(after[0].mode, "write");
    EXPECT_GE(after[0].duration_ms, 0);
  }
}

// A small schema with one of each kind of object, made as the superuser.
std::string small_schema(const std::string& s) {
  // The order matters: teams comes before the foreign key to it, touch() before its trigger, and
  // ages before its indexes. ages_b is created before ages_a so that creation order and name order
  // differ. The doubled quotes and the enum without labels are there for the quoting and empty
  // cases. s is inserted without quotes, so it has to be a plain lower-case name.
  return "CREATE SCHEMA " + s + "; COMMENT ON SCHEMA " + s + " IS 'it''s ours';" +
         "CREATE TYPE " + s + ".mood AS ENUM ('sad', 'ok');" +
         "CREATE TYPE " + s + ".nothing AS ENUM ();" +
         "CREATE DOMAIN " + s + ".price AS numeric(10,2) NOT NULL CHECK (VALUE >= 0);" +
         "CREATE TYPE " + s + ".pair AS (a integer, b text);" +
         "CREATE TABLE " + s + ".teams (id integer PRIMARY KEY);" +
         "CREATE TABLE " + s + ".users (id integer GENERATED ALWAYS AS IDENTITY, name text NOT NULL DEFAULT 'x', " +
         "team integer REFERENCES " + s + ".teams(id), age integer, CONSTRAINT users_pkey PRIMARY KEY (id), " +
         "CONSTRAINT users_name_key UNIQUE (name), CONSTRAINT users_age_check CHECK (age > 0));" +
         "CREATE INDEX users_age_idx ON " + s + ".users (age);" +
         "COMMENT ON TABLE " + s + ".users IS 'people''s table'; COMMENT ON COLUMN " + s + ".users.age IS 'years';" +
         "CREATE FUNCTION " + s + ".f(a integer, b text) RETURNS integer LANGUAGE sql AS 'SELECT a';" +
         "CREATE FUNCTION " + s + ".touch() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NEW; END';" +
         "CREATE TRIGGER users_touch BEFORE UPDATE ON " + s + ".users FOR EACH ROW EXECUTE FUNCTION " + s +
         ".touch();" +
         "ALTER TABLE " + s + ".users ENABLE ROW LEVEL SECURITY;" +
         "CREATE POLICY p_read ON " + s + ".users FOR SELECT USING (age > 1);" +
         "CREATE POLICY p_write ON " + s + ".users FOR UPDATE USING (true) WITH CHECK (age < 200);" +
         "CREATE VIEW " + s + ".adults AS SELECT id, name FROM " + s + ".users WHERE age >= 18;" +
         "CREATE MATERIALIZED VIEW " + s + ".ages AS SELECT age FROM " + s + ".users;" +
         "CREATE INDEX ages_b ON " + s + ".ages (age); CREATE UNIQUE INDEX ages_a ON " + s + ".ages (age);" +
         "CREATE SEQUENCE " + s + ".tickets AS integer START WITH 5 CACHE 1;" +
         "GRANT USAGE ON SCHEMA " + s + " TO calderix_scram;";
}

TEST_F(ConsoleCommands, IntrospectionListsEachKindInOrderAndIsSaved) {
  std::string s = "e_intro_" + suffix;
  cleanups.push_back("DROP SCHEMA IF EXISTS " + s + " CASCADE");
  ASSERT_TRUE(testing::psql(peer, small_schema(s))) << "schema";
  // A server without pg_cron, or a failed query, gives something other than "1", and the checks of
  // the job are then left out.
  bool cron = testing::psql(peer, "SELECT 1 FROM pg_extension WHERE extname = 'pg_cron'").value_or("") == "1";
  std::string job = "nightly_" + suffix;
  if (cron) {
    // Registered before the job is scheduled, since a job isn't part of the schema and dropping
    // the schema wouldn't remove it.
    cleanups.push_back("SELECT cron.unschedule('" + job + "')");
    ASSERT_TRUE(testing::psql(peer, "SELECT cron.schedule('" + job + "', '0 3 * * *', 'SELECT 1'); UPDATE cron.job "
                                    "SET active = false WHERE jobname = '" + job + "'"));
  }
  // The schema belongs to the superuser and calderix_scram is granted no more than USAGE on it, so
  // the listing is read through a superuser session.
  open_session("super", "calderix_super", peer);
  auto result = run_task(rt, postgres_introspect(state, "super"));
  EXPECT_FALSE(result.truncated);
  std::vector<std::string> mine;
  for (const auto& o : result.objects) {
    // The database also holds system objects and those of other tests. Skipping them keeps the
    // relative order of the rest, which is part of what is compared.
    if (o.schema != s) continue;
    // Joins kind, name, parent and detail, with "-" for a missing one: the id column of teams
    // becomes "column|id|teams|integer not null".
    mine.push_back(o.kind + "|" + o.name + "|" + o.parent.value_or("-") + "|" + o.detail.value_or("-"));
  }
  // Objects without a parent come first, by kind and then name. The others follow by parent, then
  // kind, then name, so ages_a precedes ages_b. Columns are the exception and keep their table
  // order: id, name, team, age. users_id_seq is the sequence PostgreSQL makes for the identity
  // column. A primary key or unique constraint is listed twice, once as the constraint and once as
  // its index.
  const std::vector<std::string> expected = {
      "function|f(a integer, b text)|-|integer",
      "function|touch()|-|trigger",
      "materialized view|ages|-|-",
      "schema|" + s + "|-|-",
      "sequence|tickets|-|-",
      "sequence|users_id_seq|-|-",
      "table|teams|-|-",
      "table|users|-|people's table",
      "type|mood|-|enum (sad, ok)",
      "type|nothing|-|-",
      "type|pair|-|composite",
      "type|price|-|domain over numeric(10,2)",
      "view|adults|-|-",
      "column|id|adults|integer",
      "column|name|adults|text",
      "column|age|ages|integer",
      "index|ages_a|ages|CREATE UNIQUE INDEX ages_a ON " + s + ".ages USING btree (age)",
      "index|ages_b|ages|CREATE INDEX ages_b ON " + s + ".ages USING btree (age)",
      "column|id|teams|integer not null",
      "index|teams_pkey|teams|CREATE UNIQUE INDEX teams_pkey ON " + s + ".teams USING btree (id)",
      "primary key|teams_pkey|teams|PRIMARY KEY (id)",
      "check|users_age_check|users|CHECK ((age > 0))",
      "column|id|users|integer not null",
      "column|name|users|text not null",
      "column|team|users|integer",
      "column|age|users|integer",
      "foreign key|users_team_fkey|users|FOREIGN KEY (team) REFERENCES " + s + ".teams(id)",
      "index|users_age_idx|users|CREATE INDEX users_age_idx ON " + s + ".users USING btree (age)",
      "index|users_name_key|users|CREATE UNIQUE INDEX users_name_key ON " + s + ".users USING btree (name)",
      "index|users_pkey|users|CREATE UNIQUE INDEX users_pkey ON " + s + ".users USING btree (id)",
      "policy|p_read|users|SELECT USING ((age > 1))",
      "policy|p_write|users|UPDATE USING (true)",
      "primary key|users_pkey|users|PRIMARY KEY (id)",
      "trigger|users_touch|users|CREATE TRIGGER users_touch BEFORE UPDATE ON " + s +
          ".users FOR EACH ROW EXECUTE FUNCTION " + s + ".touch()",
      "unique|users_name_key|users|UNIQUE (name)",
  };
  EXPECT_EQ(mine, expected);
  // Looked up in the full result, because the schema filter above has left it out of mine.
  auto plpgsql = std::find_if(result.objects.begin(), result.objects.end(),
                              [](const DbObject& o) { return o.kind == "extension" && o.name == "plpgsql"; });
  // Has to be an ASSERT: the next line would otherwise dereference the end iterator.
  ASSERT_NE(plpgsql, result.objects.end());
  EXPECT_EQ(plpgsql->schema, "pg_catalog");
  if (cron) {
    auto listed = std::find_if(result.objects.begin(), result.objects.end(),
                               [&](const DbObject& o) { return o.kind == "cron job" && o.name == job; });
    ASSERT_NE(listed, result.objects.end());
    EXPECT_EQ(listed->schema, "cron");
    EXPECT_EQ(listed->detail, "0 3 * * * \u00b7 calderix_test \u00b7 paused");
    // The server assigns the job number, so the expected text reads it back from cron.job.
    EXPECT_EQ(source({"cron", "cron job", job, std::nullopt}, "super"),
              "-- pg_cron job " + testing::psql(peer, "SELECT jobid FROM cron.job WHERE jobname = '" + job + "'")
                                      .value_or("?") +
                  " \u00b7 database calderix_test \u00b7 user postgres \u00b7 paused\nSELECT cron.schedule('" + job +
                  "', '0 3 * * *', 'SELECT 1');");
  }
  auto saved = state.store().load_introspection("target-super", peer.database);
  ASSERT_TRUE(saved);
  // Comparing the written JSON covers all the fields the codec writes in one step, including the
  // order of the objects.
  EXPECT_EQ(codec::write(*saved), codec::write(result));
  // The last six characters are the offset from UTC, so the stamp must be written in UTC and with
  // a numeric offset instead of a Z.
  EXPECT_EQ(saved->introspected_at.substr(saved->introspected_at.size() - 6), "+00:00");
}

TEST_F(ConsoleCommands, ObjectSourcesReadTheCatalogWithBoundNames) {
  std::string s = "e_src_" + suffix;
  cleanups.push_back("DROP SCHEMA IF EXISTS " + s + " CASCADE");
  ASSERT_TRUE(testing::psql(peer, small_schema(s))) << "schema";
  open_session("super", "calderix_super", peer);
  struct Case {
    ObjectRef object;
    std::string expected;
  };
  // The text must match exactly, defaults included: tickets gets MAXVALUE 2147483647, the largest
  // integer, though the schema never states it. The indexes of ages appear in creation order here,
  // unlike in the introspection. Kinds are case-sensitive, a function needs its full argument
  // list, a constraint needs its table, and a view asked for as a table counts as gone. The NUL
  // name gives its length, 6, or it would be cut to "us".
  const Case cases[] = {
      {{s, "schema", s, std::nullopt}, "CREATE SCHEMA " + s + ";\nCOMMENT ON SCHEMA " + s + " IS 'it''s ours';"},
      {{s, "type", "nothing", std::nullopt}, "CREATE TYPE " + s + ".nothing AS ENUM ();"},
      {{s, "type", "mood", std::nullopt}, "CREATE TYPE " + s + ".mood AS ENUM ('sad', 'ok');"},
      {{s, "type", "price", std::nullopt},
       "CREATE DOMAIN " + s + ".price AS numeric(10,2) NOT NULL\n    CONSTRAINT price_check CHECK (VALUE >= 0::numeric);"},
      {{s, "type", "pair", std::nullopt}, "CREATE TYPE " + s + ".pair AS (\n    a integer,\n    b text\n);"},
      {{s, "sequence", "tickets", std::nullopt},
       "CREATE SEQUENCE " + s + ".tickets AS integer INCREMENT BY 1 MINVALUE 1 MAXVALUE 2147483647 START WITH 5 CACHE 1;"},
      {{s, "materialized view", "ages", std::nullopt},
       "CREATE MATERIALIZED VIEW " + s + ".ages AS\n SELECT users.age\n   FROM " + s + ".users\nWITH DATA;\n\n" +
           "CREATE INDEX ages_b ON " + s + ".ages USING btree (age);\nCREATE UNIQUE INDEX ages_a ON " + s +
           ".ages USING btree (age);"},
      {{s, "unique", "users_name_key", "users"},
       "ALTER TABLE " + s + ".users ADD CONSTRAINT users_name_key UNIQUE (name);"},
      {{s, "primary key", "users_pkey", std::nullopt}, "error: " + std::string(kObjectGone)},
      {{s, "function", "f(a integer)", std::nullopt}, "error: " + std::string(kObjectGone)},
      {{s, "column", "age", "users"}, "error: Calderix cannot show the source of a column."},
      {{s, "Table", "users", std::nullopt}, "error: Calderix cannot show the source of a Table."},
      {{s, "table", "adults", std::nullopt}, "error: " + std::string(kObjectGone)},
      {{s, "table", std::string("us\0ers", 6), std::nullopt},
       "error: The object's name contains a NUL character, which PostgreSQL cannot receive."},
      {{s, "table", "teams", std::nullopt},
       "CREATE TABLE " + s + ".teams (\n    id integer NOT NULL,\n    CONSTRAINT teams_pkey PRIMARY KEY (id)\n);\n"},
      {{s, "table", "users", std::nullopt},
       "CREATE TABLE " + s + ".users (\n" +
           "    id integer GENERATED ALWAYS AS IDENTITY NOT NULL,\n" +
           "    name text DEFAULT 'x'::text NOT NULL,\n" +
           "    team integer,\n" +
           "    age integer,\n" +
           "    CONSTRAINT users_pkey PRIMARY KEY (id),\n" +
           "    CONSTRAINT users_name_key UNIQUE (name),\n" +
           "    CONSTRAINT users_age_check CHECK (age > 0),\n" +
           "    CONSTRAINT users_team_fkey FOREIGN KEY (team) REFERENCES " + s + ".teams(id)\n" +
           ");\n\n" +
           "CREATE INDEX users_age_idx ON " + s + ".users USING btree (age);\n" +
           "CREATE TRIGGER users_touch BEFORE UPDATE ON " + s + ".users FOR EACH ROW EXECUTE FUNCTION " + s +
           ".touch();\n" +
           "ALTER TABLE " + s + ".users ENABLE ROW LEVEL SECURITY;\n" +
           "CREATE POLICY p_read ON " + s + ".users AS PERMISSIVE FOR SELECT TO public\n    USING ((age > 1));\n" +
           "CREATE POLICY p_write ON " + s + ".users AS PERMISSIVE FOR UPDATE TO public\n    USING (true)\n" +
           "    WITH CHECK ((age < 200));\n" +
           "COMMENT ON TABLE " + s + ".users IS 'people''s table';\n" +
           "COMMENT ON COLUMN " + s + ".users.age IS 'years';\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(source(c.object, "super"), c.expected) << c.object.kind << " " << c.object.name;
  EXPECT_EQ(source({s, "schema", s, std::nullopt}, "gone"), "error: Session closed");
  // Reads that ended in an error must give back their count as well, so after all the cases
  // nothing is left over.
  EXPECT_EQ(state.get("super")->metadata_work.load(), 0u);
}

// A database of this test on the main cluster, dropped at the end.
testing::PgPeer other_database(testing::PgPeer peer, const std::string& name, std::vector<std::string>& databases,
                               const std::string& setup) {
  // Registered before it is created, so TearDown drops it even when a later step fails.
  databases.push_back(name);
  // Clears a database that an earlier run with the same process id may have left. PostgreSQL
  // allows neither DROP DATABASE nor CREATE DATABASE inside a transaction block, and each is sent
  // on its own.
  testing::psql(peer, "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
  EXPECT_TRUE(testing::psql(peer, "CREATE DATABASE " + name));
  // Changes the local copy before the setup runs, as an extension belongs to the database it is
  // created in. The caller's peer still points at the main one.
  peer.database = name;
  if (!setup.empty()) {
    EXPECT_TRUE(testing::psql(peer, setup));
  }
  return peer;
}

TEST_F(ConsoleCommands, TopStatementsAnswerAStatusForEachKindOfServer) {
  // A database of its own, so the statements other tests run at the same time cannot push the
  // marker out of the first hundred.
  auto own = other_database(peer, "e_top_own_" + suffix, databases, "CREATE EXTENSION pg_stat_statements");
  // One user reads the statistics and another runs the marker, so the user reported for the marker
  // can't be mistaken for the reader.
  open_session("super", "calderix_super", own);
  open_session("mine", "calderix_scram", own);
  std::string marker = "SELECT 'top-" + suffix + "' AS m";
  for (int i = 0; i < 3; ++i) {
    QueryRequest r;
    r.session_id = "mine";
    r.sql = marker;
    EXPECT_NO_THROW(run_task(rt, postgres_query(state, r))) << marker;
  }
  auto ok = run_task(rt, postgres_top_statements(state, "super", TopStatementsSort::Calls, 100));
  EXPECT_EQ(ok.status, "ok");
  EXPECT_EQ(ok.schema, "public");
  EXPECT_FALSE(ok.legacy_columns);
  // pg_stat_statements replaces constants with parameters, so the marker normally shows up as
  // "SELECT $1 AS m". The search accepts that form as well as the original text.
  auto mine = std::find_if(ok.statements.begin(), ok.statements.end(),
                           [&](const TopStatement& t) { return t.query.find("top-") != std::string::npos || t.query.find("$1 AS m") != std::string::npos; });
  ASSERT_NE(mine, ok.statements.end());
  EXPECT_EQ(mine->user, "calderix_scram");
  // At least the three runs of the loop above.
  EXPECT_GE(mine->calls, 3);
  EXPECT_TRUE(mine->query_id);
  EXPECT_TRUE(mine->max_ms);
  // The comparison is reversed because the order is descending; equal counts may stand in either
  // order.
  EXPECT_TRUE(std::is_sorted(ok.statements.begin(), ok.statements.end(),
                             [](const TopStatement& a, const TopStatement& b) { return a.calls > b.calls; }));
  // A limit of 0 is raised to 1 instead of giving an empty list.
  EXPECT_EQ(run_task(rt, postgres_top_statements(state, "super", TopStatementsSort::TotalTime, 0)).statements.size(), 1u);

  // The schema name contains a double quote, which SQL writes doubled. The answer must give the
  // name itself, Odd"Stats, while the query has to quote it again to reach the view.
  auto quoted = other_database(peer, "e_top_q_" + suffix, databases,
                               "CREATE SCHEMA \"Odd\"\"Stats\"; CREATE EXTENSION pg_stat_statements SCHEMA "
                               "\"Odd\"\"Stats\"");
  open_session("quoted", "calderix_super", quoted);
  auto in_quoted = run_task(rt, postgres_top_statements(state, "quoted", TopStatementsSort::MeanTime, std::nullopt));
  EXPECT_EQ(in_quoted.status, "ok");
  EXPECT_EQ(in_quoted.schema, "Odd\"Stats");

  auto bare = other_database(peer, "e_top_b_" + suffix, databases, "");
  open_session("bare", "calderix_super", bare);
  auto missing = run_task(rt, postgres_top_statements(state, "bare", TopStatementsSort::Rows, 5));
  // Without the extension the answer is a status and no error. Comparing the whole text also fixes
  // the field names, their order and the null schema.
  EXPECT_EQ(codec::write(missing).dump(),
            R"({"status":"missingExtension","schema":null,"legacyColumns":false,"statements":[]})");

  if (peer.plain_port != 0) {
    auto plain = peer;
    plain.port = peer.plain_port;
    open_session("plain", "calderix_super", plain);
    // The extension exists in this database, so its schema is still reported, unlike in the bare
    // one. What differs is the status.
    auto not_preloaded = run_task(rt, postgres_top_statements(state, "plain", TopStatementsSort::Calls, 5));
    EXPECT_EQ(not_preloaded.status, "notPreloaded");
    EXPECT_EQ(not_preloaded.schema, "public");
  }

  // A statement holding the permit makes the read busy at once.
  auto session = state.get("super");
  // Held until the test ends, so the call below can't get it. This read refuses at once, whereas
  // introspection waits its turn behind a running statement.
  auto permit = session->try_permit();
  EXPECT_EQ(sentence([&] { run_task(rt, postgres_top_statements(state, "super", TopStatementsSort::Calls, 5)); }),
            "The console is running a query. Try again when it finishes.");
}

// Works on column names and SQL text alone, so it needs neither the fixture nor a server.
TEST(TopStatementsSql, FitsTheColumnsOfTheView) {
  std::vector<std::string> base = {"query", "calls", "rows", "shared_blks_hit", "shared_blks_read", "dbid", "userid"};
  // Adds to a copy of base, so the calls don't affect one another.
  auto with = [&](std::vector<std::string> more) {
    auto all = base;
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };
  auto legacy = choose_statement_columns(with({"total_time", "mean_time", "max_time", "stddev_time"}));
  ASSERT_TRUE(legacy);
  // The twelve result columns keep their places whatever the view offers: queryid and
  // temp_blks_written are missing here and become NULL. The schema name is quoted with its inner
  // quote doubled, and the limit of 4000 is cut to 100.
  EXPECT_EQ(build_top_statements_sql("Odd\"Stats", *legacy, TopStatementsSort::MeanTime, 4000),
            "SELECT NULL::text, s.query, r.rolname::text, s.calls::float8, s.total_time::float8, s.mean_time::float8, "
            "s.max_time::float8, s.stddev_time::float8, s.rows::float8, s.shared_blks_hit::float8, "
            "s.shared_blks_read::float8, NULL::float8 FROM \"Odd\"\"Stats\".pg_stat_statements s LEFT JOIN "
            "pg_catalog.pg_roles r ON r.oid = s.userid WHERE s.dbid = (SELECT oid FROM pg_catalog.pg_database WHERE "
            "datname = current_database()) ORDER BY s.mean_time DESC NULLS LAST LIMIT 100");
  // Both names of the total are offered, and total_exec_time has to win over total_time. The
  // maximum and the deviation are left out, which gives the two NULLs before s.rows further down.
  auto modern = choose_statement_columns(
      with({"total_exec_time", "total_time", "mean_exec_time", "queryid", "temp_blks_written"}));
  ASSERT_TRUE(modern);
  EXPECT_EQ(modern->total, "total_exec_time");
  EXPECT_EQ(modern->max, std::nullopt);
  // The limit of 0 becomes LIMIT 1, the lower end of the range whose upper end is 100.
  auto sql = build_top_statements_sql("public", *modern, TopStatementsSort::SharedBlksRead, 0);
  EXPECT_NE(sql.find("SELECT s.queryid::text,"), std::string::npos);
  EXPECT_NE(sql.find("NULL::float8, NULL::float8, s.rows"), std::string::npos);
  EXPECT_TRUE(sql.ends_with("ORDER BY s.shared_blks_read DESC NULLS LAST LIMIT 1"));
  // The query filters on dbid and joins the roles on userid, so without either of them no choice
  // of columns is possible.
  for (const auto* dropped : {"dbid", "userid"}) {
    auto cols = with({"total_exec_time", "mean_exec_time"});
    cols.erase(std::find(cols.begin(), cols.end(), dropped));
    EXPECT_EQ(choose_statement_columns(cols), std::nullopt) << dropped;
  }
  // A total without a mean isn't enough either; a missing maximum, as in the modern case, is.
  EXPECT_EQ(choose_statement_columns(with({"total_exec_time"})), std::nullopt);
}

}  // namespace
}  // namespace calderix::postgres

namespace calderix::postgres {
namespace {

// Runs the task on the runtime and hands back a future of its value.
template <class T>
std::future<T> start(Runtime& rt, Task<T> task) {
  // Shared with the completion handler, which can run after this function has returned.
  auto promise = std::make_shared<std::promise<T>>();
  auto future = promise->get_future();
  asio::co_spawn(rt.executor(), std::move(task), [promise](std::exception_ptr e, T value) {
    // On failure value is just a default-constructed T, so the exception is checked first. get()
    // on the future then rethrows it.
    if (e) promise->set_exception(e);
    else promise->set_value(std::move(value));
  });
  // Dropping this future doesn't wait for the task, unlike one from std::async, so the caller must
  // call get() before the state used by the task goes away.
  return future;
}

// Checks `ready` a bounded number of times, letting the other threads run between checks.
bool eventually(const std::function<bool()>& ready) {
  // The bound turns a condition that never comes true into a false result, and so into a failed
  // assertion instead of a hanging test.
  for (int i = 0; i < 2000; ++i) {
    if (ready()) return true;
    std::this_thread::yield();
    testing::psql(*testing::pg_peer(), "SELECT 1");  // one round trip to the server between checks
  }
  return false;
}

TEST_F(ConsoleCommands, IntrospectionQueuesBehindARunningStatementAndThePingSaysBusy) {
  open_session("holder", "calderix_scram", peer);
  // The key is the process id followed by 77, so process 1234 locks 123477. The same digits
  // identify the statement in pg_stat_activity.
  const std::string lock = "SELECT pg_advisory_lock(" + suffix + "77)";
  QueryRequest hold{"holder", lock};
  // An advisory lock taken this way belongs to the session and outlives the statement, so "holder"
  // keeps it until it is released below.
  ASSERT_NO_THROW(run_task(rt, postgres_query(state, hold)));

  QueryRequest blocked{"s1", lock};
  blocked.timeout_seconds = 0;
  auto running = start(rt, postgres_query(state, blocked));
  // The introspection may start only once the statement is really waiting on the server; started
  // earlier, it could get the session first. The holder's last query and this check contain the
  // same digits, but neither is waiting for a lock, so the count is exactly 1.
  ASSERT_TRUE(eventually([&] {
    return testing::psql(peer, "SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' AND query LIKE '%" +
                                   suffix + "77)%'")
               .value_or("0") == "1";
  }));
  auto introspection = start(rt, postgres_introspect(state, "s1"));
  auto session = state.get("s1");
  // A count of 1 shows that the introspection has begun and is queued. Without this wait, the ping
  // and the check after it could run before the introspection had started.
  ASSERT_TRUE(eventually([&] { return session->metadata_work.load() == 1; }));
  EXPECT_EQ(run_task(rt, postgres_ping(state, "s1")), "busy");
  // A wait of zero seconds just polls: the introspection must still be pending while the statement
  // is blocked.
  EXPECT_EQ(introspection.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

  // Releasing the lock lets the blocked statement finish, which frees the session for the
  // introspection. Both get() calls below depend on it and would otherwise wait.
  QueryRequest release{"holder", "SELECT pg_advisory_unlock_all()"};
  ASSERT_NO_THROW(run_task(rt, postgres_query(state, release)));
  EXPECT_EQ(running.get().transaction_state, "idle");
  auto result = introspection.get();
  EXPECT_FALSE(result.objects.empty());
  // The count is back at zero once the result is there, and the ping answers "ok" again.
  EXPECT_EQ(session->metadata_work.load(), 0u);
  EXPECT_EQ(run_task(rt, postgres_ping(state, "s1")), "ok");
}

}  // namespace
}  // namespace calderix::postgres
