/*
 * Turns page requests into SQL, runs it through `run_query_with_time_limit` and converts the
 * outcome into a result or a thrown sentence. An editor query passes through statement choice, a
 * default limit or EXPLAIN wrapping, the read-session check, the run, a state probe and the
 * history row, in that order. Catalog lists and transaction buttons share the runner but use a
 * fixed 60 second limit and write no history. A `RunOutcome` holds either a result at index 0 or a
 * sentence at index 1, which the code here tests by index.
 */
#include "postgres/query_commands.hpp"

#include "core/errors.hpp"
#include "postgres/postgres_texts.hpp"
#include "postgres/query_runner.hpp"
#include "postgres/read_session_check.hpp"
#include "postgres/read_transaction.hpp"
#include "postgres/statement_selection.hpp"
#include "postgres/storage.hpp"

namespace calderix::postgres {

namespace {

constexpr std::uint64_t kDefaultLimitSeconds = 60;
// A limit this long is never reached; larger ones would not fit the clock's arithmetic.
constexpr std::uint64_t kLongestLimitSeconds = 100ull * 365 * 24 * 3600;

// An empty return means no limit, which differs from an empty argument: none gives 60 seconds, 90
// gives 90, and 0 or anything above 3,153,600,000 gives no limit.
std::optional<std::chrono::steady_clock::duration> limit_of(std::optional<std::uint64_t> seconds) {
  auto s = seconds.value_or(kDefaultLimitSeconds);
  if (s == 0 || s > kLongestLimitSeconds) return std::nullopt;
  return std::chrono::seconds(static_cast<std::int64_t>(s));
}

std::string chosen_or_throw(SqlOrSentence got) {
  if (got.index() == 1) throw UserError(std::get<1>(std::move(got)));
  return std::get<0>(std::move(got));
}

QueryResult result_or_throw(RunOutcome outcome) {
  if (outcome.index() == 1) throw UserError(std::get<1>(std::move(outcome)));
  return std::get<0>(std::move(outcome));
}

// The history row of a run; a row the store cannot keep is left out without a word.
void record_history(PostgresState& state, const PostgresSession& session, std::string sql,
                    std::chrono::steady_clock::time_point start, const RunOutcome& outcome) {
  HistoryRow row;
  row.sql = std::move(sql);
  row.elapsed = std::chrono::steady_clock::now() - start;
  row.success = outcome.index() == 0;
  // A failed run has no result to count. With a list in `results` no single count fits, so
  // `row_count` is left as it was. Otherwise an UPDATE of 5 rows, having no columns, records 5,
  // and a SELECT that finds nothing still has columns and records 0.
  if (row.success) {
    const auto& result = std::get<0>(outcome);
    if (result.results.empty()) {
      row.row_count = static_cast<std::int64_t>(result.columns.empty() ? result.affected_rows : result.rows.size());
    }
  }
  try {
    state.store().record_history({session.target_key, session.mode, session.user, session.database}, row);
  } catch (const UserError&) {
  }
}

}  // namespace

Task<QueryResult> postgres_query(PostgresState& state, QueryRequest request) {
  // The text and the explain mode are settled before the session is looked up, so a bad request
  // fails with its own sentence, sends nothing and leaves no history row.
  std::string statement = request.cursor_offset
                              ? chosen_or_throw(select_statement_at_cursor(request.sql, *request.cursor_offset))
                              : std::move(request.sql);
  std::string sql;
  if (!request.explain) {
    sql = add_default_limit(statement);
  } else if (*request.explain == "plan" || *request.explain == "analyze") {
    sql = chosen_or_throw(build_explain_sql(statement, *request.explain == "analyze"));
  } else {
    throw UserError("Invalid explain mode");
  }
  auto session = state.get(request.session_id);
  if (session->mode == AccessMode::Read) {
    if (auto refusal = co_await read_session_refusal(session, sql, state.timings())) throw UserError(std::move(*refusal));
  }
  // Started after the read check, so the time spent on that check is not counted in the history
  // row.
  auto start = std::chrono::steady_clock::now();
  auto outcome = co_await run_query_with_time_limit(limit_of(request.timeout_seconds), session, sql, state.timings());
  // A failed outcome holds a sentence and has no `transaction_state` to fill, so the probe is
  // skipped.
  if (outcome.index() == 0) {
    std::get<0>(outcome).transaction_state = co_await probe_transaction_state(session, state.timings());
  }
  // What ran: a read session ends a transaction block with ROLLBACK, whatever ended it.
  if (session->mode == AccessMode::Read) sql = read_session_sent_text(std::move(sql));
  // Must come before `result_or_throw`, which moves the outcome and throws on failure; in this
  // order failed runs reach the history too.
  if (request.record_history.value_or(true)) record_history(state, *session, std::move(sql), start, outcome);
  co_return result_or_throw(std::move(outcome));
}

// Only right inside E'...', where a backslash starts an escape; in a plain literal with standard
// strings the doubled backslash would stay doubled. For example, O'Brien becomes O''Brien.
std::string escape_postgres_literal(const std::optional<std::string>& value) {
  std::string escaped;
  if (!value) return escaped;
  for (char c : *value) {
    if (c == '\\') escaped += "\\\\";
    else if (c == '\'') escaped += "''";
    else escaped += c;
  }
  return escaped;
}

std::optional<std::string> catalog_sql(const CatalogRequest& request) {
  if (request.kind == "databases") {
    // Leaves out databases that accept no connections and those the current user may not connect
    // to, so the list holds names worth offering.
    return "SELECT datname AS name FROM pg_catalog.pg_database WHERE datallowconn AND "
           "has_database_privilege(oid, 'CONNECT') ORDER BY 1";
  }
  if (request.kind == "schemas") return "SELECT schema_name AS name FROM information_schema.schemata ORDER BY 1";
  if (request.kind == "relations") {
    return "SELECT table_name AS name, table_type AS kind FROM information_schema.tables WHERE table_schema = E'" +
           escape_postgres_literal(request.schema) + "' ORDER BY 1";
  }
  if (request.kind == "columns") {
    // Sorted by position to keep the order of the table's definition, while the other lists sort
    // by name.
    return "SELECT column_name AS name, data_type, is_nullable FROM information_schema.columns WHERE table_schema = "
           "E'" +
           escape_postgres_literal(request.schema) + "' AND table_name = E'" + escape_postgres_literal(request.table) +
           "' ORDER BY ordinal_position";
  }
  return std::nullopt;
}

Task<QueryResult> postgres_catalog(PostgresState& state, CatalogRequest request) {
  auto sql = catalog_sql(request);
  if (!sql) throw UserError("Invalid catalog request");
  auto session = state.get(request.session_id);
  co_return result_or_throw(
      co_await run_query_with_time_limit(std::chrono::seconds(60), session, std::move(*sql), state.timings()));
}

}  // namespace calderix::postgres

namespace calderix::postgres {

Task<QueryResult> postgres_transaction(PostgresState& state, std::string session_id, std::string action) {
  std::string sql;
  // Matching is exact and in lower case, and only these three fixed statements can be sent from
  // here.
  if (action == "begin") sql = "BEGIN";
  else if (action == "commit") sql = "COMMIT";
  else if (action == "rollback") sql = "ROLLBACK";
  else throw UserError("Invalid transaction action");
  auto session = state.get(session_id);
  // PostgreSQL answers COMMIT of a failed transaction with a rollback, and a read session ends
  // every transaction with one: neither may read as a commit.
  std::string before;
  // Has to be read before the COMMIT runs, since afterwards the block is gone and its earlier
  // state can no longer be told.
  if (action == "commit") before = co_await probe_transaction_state(session, state.timings());
  auto result = result_or_throw(
      co_await run_query_with_time_limit(std::chrono::seconds(60), session, std::move(sql), state.timings()));
  // These throws follow the run, so the transaction has already ended when the user reads the
  // sentence. A commit with no open block matches neither test and returns normally.
  if (action == "commit" && (before == "inTransaction" || before == "failed") && session->mode == AccessMode::Read) {
    throw UserError(texts::kReadSessionCommitRolledBack);
  }
  if (action == "commit" && before == "failed") throw UserError(texts::kFailedTransactionRolledBack);
  result.transaction_state = co_await probe_transaction_state(session, state.timings());
  co_return result;
}

}  // namespace calderix::postgres
