// The statement runner against the real server: results and bounds, the time limit with its
// cancel request and grace, and the transaction-state probe, with short injected limits.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <future>
#include <thread>

#include "core/json/json.hpp"
#include "core/text/utf8.hpp"
#include "pg_peer.hpp"
#include "postgres/cancel.hpp"
#include "postgres/query_runner.hpp"
#include "support/loopback_listener.hpp"
#include "support/run_task.hpp"

namespace calderix::postgres::query_runner_itest {
namespace {

using calderix::testing::run_task;
using namespace std::chrono_literals;

class QueryRunner : public ::testing::Test {
 protected:
  void SetUp() override {
    auto found = testing::pg_peer();
    if (!found) GTEST_SKIP() << "PostgreSQL is not running (tools/services.d/postgres.sh)";
    peer = *found;
    session = std::make_shared<PostgresSession>();
    // Connected without a read-only default: a write session.
    session->mode = AccessMode::Write;
    session->client = run_task(rt, testing::open_pg(rt, peer, "calderix_scram"));
    session->tls = std::get<TlsConfig>(build_rds_tls_config(rds_ca_bundle_pem()));
    session->host = peer.tls_name;
    session->route.host = peer.tls_name;
    session->route.local_port = peer.port;
    timings.grace = 1500ms;
  }

  RunOutcome run(const std::string& sql, std::optional<std::chrono::steady_clock::duration> limit = 10s) {
    return run_task(rt, run_query_with_time_limit(limit, session, sql, timings));
  }
  QueryResult result(const std::string& sql) {
    auto outcome = run(sql);
    if (outcome.index() == 1) ADD_FAILURE() << sql << ": " << std::get<1>(outcome);
    return outcome.index() == 0 ? std::get<0>(outcome) : QueryResult{};
  }
  std::string sentence(const std::string& sql, std::optional<std::chrono::steady_clock::duration> limit = 10s) {
    auto outcome = run(sql, limit);
    return outcome.index() == 1 ? std::get<1>(outcome) : "answered";
  }
  std::string probe() { return run_task(rt, probe_transaction_state(session, timings)); }

  Runtime rt;
  testing::PgPeer peer;
  SessionRef session;
  PostgresTimings timings;
};

TEST_F(QueryRunner, ResultsAndTheirBounds) {
  auto many = result("SELECT g, 'v' || g AS label FROM generate_series(1, 5000) g LIMIT 5000");
  EXPECT_EQ(many.rows.size(), 1000u);
  EXPECT_EQ(many.affected_rows, 5000u);
  EXPECT_TRUE(many.truncated);
  EXPECT_TRUE(many.results.empty());
  EXPECT_EQ(query_result_json(many)["columns"].dump(),
            R"([{"name":"g","dataType":"int4"},{"name":"label","dataType":"text"}])");

  auto two = result("SELECT 1 AS a; SELECT NULL::text AS b, ''::text AS c");
  ASSERT_EQ(two.results.size(), 2u);
  EXPECT_TRUE(two.columns.empty());
  EXPECT_EQ(two.results[1].columns[0].data_type, "unknown");
  EXPECT_EQ(query_result_json(two)["results"][1]["rows"].dump(), R"([[null,""]])");

  auto comment = result("-- nothing");
  EXPECT_TRUE(comment.columns.empty());
  EXPECT_EQ(comment.affected_rows, 0u);
  EXPECT_TRUE(comment.results.empty());

  EXPECT_EQ(sentence("SELECT * FROM no_such_table"), "relation \"no_such_table\" does not exist");
  EXPECT_EQ(sentence("SELECT 1; SELECT 1/0"), "division by zero");
  EXPECT_EQ(sentence(" \n\t"), "SQL is empty or exceeds 1 MiB");
  EXPECT_EQ(sentence(std::string("SELECT 1\0; DROP TABLE x", 23)),
            "The SQL contains a NUL character, which PostgreSQL cannot receive; remove it and run again.");
}

TEST_F(QueryRunner, HundredStatementsPassAndTheNextClosesTheSession) {
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += "SELECT " + std::to_string(i) + ";";
  EXPECT_EQ(result(hundred).results.size(), 100u);
  EXPECT_EQ(sentence(hundred + "SELECT 100"), "Too many result sets; session closed");
  EXPECT_EQ(sentence("SELECT 1"), "The database connection was lost. Disconnect and connect again.");
}

TEST_F(QueryRunner, ABusySessionRefusesAndProbesUnknown) {
  auto permit = session->try_permit();
  EXPECT_EQ(sentence("SELECT 1"), "A query is already running");
  EXPECT_EQ(probe(), "unknown");
}

TEST_F(QueryRunner, ProbeFollowsTheTransaction) {
  EXPECT_EQ(probe(), "idle");
  result("BEGIN");
  EXPECT_EQ(probe(), "inTransaction");
  sentence("SELECT 1/0");
  EXPECT_EQ(probe(), "failed");
  result("ROLLBACK");
  EXPECT_EQ(probe(), "idle");
}

TEST_F(QueryRunner, PastTheLimitTheStatementIsCancelled) {
  EXPECT_EQ(sentence("SELECT pg_sleep(20)", 1s),
            "Query cancelled after the 1 s time limit. Change it in Settings \u2192 Database queries (0 = no limit).");
  EXPECT_EQ(result("SELECT 'still usable'").rows.at(0).at(0), "still usable");
}

TEST_F(QueryRunner, AStatementThatFinishesWithinTheGraceKeepsItsResult) {
  result("CREATE TEMP TABLE graced(a int)");
  timings.grace = 10s;  // the statement ends as soon as the cancel lands; the grace is not waited out
  // The server signals a backend twice for one cancel request: the process, then its process
  // group. When the sender is held up between the two, the second signal lands after the first
  // was caught, so the block catches it once more, in an outer handler, and still commits.
  const std::string sql =
      "DO $$BEGIN "
      "BEGIN PERFORM pg_sleep(20); EXCEPTION WHEN query_canceled THEN NULL; END; "
      "INSERT INTO graced VALUES (1); "
      "EXCEPTION WHEN query_canceled THEN INSERT INTO graced VALUES (1); END$$";
  // The limit counts from the start of the run, which first asks the server about the statement.
  // A cancel that arrives while the statement is still being described, read or compiled ends it
  // before the block is entered, and then nothing commits: on a machine busy with a whole test
  // run that can happen, and the run is tried again with a longer limit. A run whose statement
  // did not commit must say it was cancelled; one whose statement committed must keep its result.
  for (auto limit : {4s, 8s, 16s}) {
    auto outcome = run(sql, limit);
    const QueryResult graced = result("SELECT count(*) FROM graced");
    ASSERT_EQ(graced.rows.size(), 1u);
    if (graced.rows.at(0).at(0) == "0") {
      ASSERT_EQ(outcome.index(), 1u) << "a statement that committed nothing answered as if it ran";
      EXPECT_TRUE(std::get<1>(outcome).starts_with("Query cancelled after the ")) << std::get<1>(outcome);
      continue;
    }
    EXPECT_EQ(graced.rows.at(0).at(0), "1") << "rows the handler inserted";
    EXPECT_EQ(outcome.index(), 0u) << std::get<1>(outcome);
    return;
  }
  FAIL() << "nothing committed in three runs, the last with a 16 s limit";
}

// A statement that swallows the cancel: the server signals the backend twice for one request
// (the process, then its group), and the second signal can land between the inner block's turns,
// where no handler is on watch; the outer block catches that one and starts the turns again.
constexpr const char* kSwallowsACancel =
    "DO $$BEGIN LOOP BEGIN "
    "LOOP BEGIN PERFORM pg_sleep(20); EXIT; EXCEPTION WHEN query_canceled THEN NULL; END; END LOOP; "
    "EXIT; EXCEPTION WHEN query_canceled THEN NULL; END; END LOOP; END$$";

TEST_F(QueryRunner, AStatementThatDoesNotStopClosesTheSession) {
  timings.grace = 300ms;
  EXPECT_EQ(sentence(kSwallowsACancel, 1500ms),
            "Query timed out and did not stop; session closed and write outcome is unknown");
  EXPECT_EQ(sentence("SELECT 1"), "The database connection was lost. Disconnect and connect again.");
}

TEST_F(QueryRunner, LargeMessagesAreReadPastOrCut) {
  // A notice and a COPY TO STDOUT row of 150 MB each are read past (the row is over the bounds):
  // the process's peak memory hardly moves.
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  result("DO $$BEGIN RAISE NOTICE '%', repeat('n', 150000000); END$$");
  const auto copied = result("COPY (SELECT repeat('c', 150000000)) TO STDOUT");
  EXPECT_EQ(copied.affected_rows, 1u);
  EXPECT_TRUE(copied.rows.empty());
  EXPECT_TRUE(copied.truncated);
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 48 * 1024);  // KiB

  // An error text of 400,000 bytes reaches the page cut at 64 KiB on a character boundary.
  const std::string note = " \u2026 [cut at 64 KiB]";
  auto cut = sentence("DO $$BEGIN RAISE EXCEPTION '%', repeat('\u00e9', 200000); END$$");
  EXPECT_TRUE(cut.ends_with(note)) << cut.size();
  EXPECT_EQ(cut.size(), 65536 + note.size());
  EXPECT_TRUE(is_valid_utf8(cut));
  EXPECT_EQ(result("SELECT 'still usable'").rows.at(0).at(0), "still usable");
}

TEST_F(QueryRunner, ACancelThatGetsNoAnswerClosesTheSession) {
  // The run is declared before the peer that swallows the cancel connection, so that when the
  // test fails, closing that peer lets the run end before its future is waited for.
  std::future<std::string> answered;
  testing::LoopbackListener silent;  // takes connections into its queue and never answers
  session->route.local_port = silent.port;
  timings.cancel = 300ms;
  answered = std::async(std::launch::async, [this] { return sentence("SELECT pg_sleep(30)", 500ms); });
  ASSERT_EQ(answered.wait_for(20s), std::future_status::ready) << "the run waits on the cancel connection";
  EXPECT_EQ(answered.get(),
            "Query timed out and the cancel request got no answer; session closed and write outcome is unknown");
  EXPECT_EQ(sentence("SELECT 1"), "The database connection was lost. Disconnect and connect again.");
}

// The user's Cancel on a run without a time limit: the run ends within the cancel limit and the
// grace, whatever the server does, and the command answers as it did.
TEST_F(QueryRunner, AUsersCancelBoundsTheRun) {
  struct Case {
    const char* name;
    std::string sql;
    bool stalled_cancel_peer;  // the cancel connection is taken and never answered
    const char* cancel_answer;   // none: delivered
    const char* run_answer;
    bool session_usable;
  };
  const Case cases[] = {
      {"the statement stops", "SELECT pg_sleep(30)", false, nullptr, "canceling statement due to user request", true},
      {"the statement swallows the cancel", kSwallowsACancel, false, nullptr,
       "Query was cancelled and did not stop; session closed and write outcome is unknown", false},
      {"the cancel gets no answer", "SELECT pg_sleep(30)", true, "Cancellation timed out",
       "The cancel request got no answer; session closed and write outcome is unknown", false},
  };
  timings.grace = 300ms;
  timings.cancel = 300ms;
  auto watcher = run_task(rt, testing::open_pg(rt, peer, "calderix_scram"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::future<std::string> answered;
    std::optional<testing::LoopbackListener> silent;
    session->client = run_task(rt, testing::open_pg(rt, peer, "calderix_scram"));
    session->route.local_port = peer.port;
    if (c.stalled_cancel_peer) {
      silent.emplace();
      session->route.local_port = silent->port;
    }
    PostgresState state(timings);
    session->session_id = std::string("s-") + c.name;
    state.insert(session);
    answered = std::async(std::launch::async, [&] { return sentence(c.sql, std::nullopt); });
    // The cancel is sent once the statement sleeps on the server, not while it is described.
    const std::string sleeping = "SELECT count(*) FROM pg_stat_activity WHERE wait_event = 'PgSleep' AND pid = " +
                                 std::to_string(session->client->cancel_token().process_id);
    bool asleep = false;
    for (int i = 0; i < 1000 && !asleep; ++i) {
      auto seen = run_task(rt, watcher->simple_query(sleeping));
      asleep = seen.statements.at(0).rows.at(0).at(0) == "1";
      if (!asleep) std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(asleep) << "the statement did not start";
    std::string cancel_answer = "delivered";
    try {
      run_task(rt, postgres_cancel(state, session->session_id));
    } catch (const UserError& e) {
      cancel_answer = e.what();
    }
    EXPECT_EQ(cancel_answer, c.cancel_answer ? c.cancel_answer : "delivered");
    ASSERT_EQ(answered.wait_for(20s), std::future_status::ready) << "the run goes on after the user's cancel";
    EXPECT_EQ(answered.get(), c.run_answer);
    EXPECT_EQ(sentence("SELECT 'after'"),
              c.session_usable ? "answered" : "The database connection was lost. Disconnect and connect again.");
    state.close(session->session_id);
  }
}

}  // namespace
}  // namespace calderix::postgres::query_runner_itest
