#include "postgres/query_runner.hpp"

#include <pg_query.h>

#include <boost/asio/co_spawn.hpp>
#include <map>

#include "core/mailbox.hpp"
#include "core/text/white_space.hpp"
#include "core/with_timeout.hpp"
#include "postgres/cancel.hpp"
#include "postgres/postgres_texts.hpp"
#include "postgres/read_transaction.hpp"

namespace calderix::postgres {

namespace {

constexpr RowCaps kRunCaps{1000, 1048576, 100};
constexpr std::size_t kMaxSqlBytes = 1048576;

// The number of statements of the text; none when it does not parse.
std::optional<int> statement_count(const std::string& sql) {
  auto split = pg_query_split_with_parser(sql.c_str());
  std::optional<int> count;
  if (split.error == nullptr) count = split.n_stmts;
  pg_query_free_split_result(split);
  return count;
}

std::uint64_t elapsed_ms(std::chrono::steady_clock::time_point start) {
  auto d = std::chrono::steady_clock::now() - start;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

// The catalog's type name of each column, in order ("unknown" where the type is not found).
Task<std::vector<std::string>> learn_type_names(WireConnection& client, std::string sql) {
  auto described = co_await client.describe(std::move(sql));
  std::vector<std::string> names;
  if (described.columns.empty()) co_return names;
  std::string oids = "{";
  for (std::size_t i = 0; i < described.columns.size(); ++i) {
    oids += (i ? "," : "") + std::to_string(described.columns[i].type_oid);
  }
  oids += "}";
  std::string lookup = "SELECT oid::text, typname::text FROM pg_catalog.pg_type WHERE oid = ANY($1::oid[])";
  std::vector<std::optional<std::string>> parameters = {oids};
  auto found = co_await client.query_params(std::move(lookup), std::move(parameters));
  std::map<std::string, std::string> by_oid;
  for (const auto& row : found.statements.at(0).rows) {
    if (row.size() == 2 && row[0] && row[1]) by_oid[*row[0]] = *row[1];
  }
  for (const auto& c : described.columns) {
    auto it = by_oid.find(std::to_string(c.type_oid));
    names.push_back(it == by_oid.end() ? "unknown" : it->second);
  }
  co_return names;
}

QueryResult build_result(QueryOutcome outcome, const std::vector<std::string>& type_names,
                         std::chrono::steady_clock::time_point start) {
  QueryResult result;
  result.truncated = outcome.truncated;
  std::vector<StatementResult> statements;
  for (auto& s : outcome.statements) {
    StatementResult r;
    for (std::size_t i = 0; i < s.columns.size(); ++i) {
      // A COPY TO STDOUT's lines are text; the description of a COPY names no columns.
      r.columns.push_back({s.columns[i].name, s.copy_out             ? std::string("text")
                                              : i < type_names.size() ? type_names[i]
                                                                      : std::string("unknown")});
    }
    r.rows = std::move(s.rows);
    r.affected_rows = s.affected;
    statements.push_back(std::move(r));
  }
  if (statements.size() == 1) {
    result.columns = std::move(statements[0].columns);
    result.rows = std::move(statements[0].rows);
    result.affected_rows = statements[0].affected_rows;
  } else {
    result.results = std::move(statements);
  }
  result.elapsed_ms = elapsed_ms(start);
  return result;
}

}  // namespace

std::string query_error_text(const WireError& error, const WireConnection& client) {
  if (error.is_server()) return error.server().message;
  if (client.is_closed()) return texts::kConnectionLost;
  return texts::kQueryFailed;
}

namespace {

// The round trips of a run: the description and type names of a lone statement, then the text.
Task<RunOutcome> run_round_trips(SessionRef session, std::string sql, bool lone,
                                 std::chrono::steady_clock::time_point start) {
  auto& client = *session->client;
  std::vector<std::string> type_names;
  try {
    if (lone) type_names = co_await learn_type_names(client, sql);
    auto outcome = co_await client.simple_query(sql, kRunCaps);
    if (outcome.too_many_results) {
      session->abort_driver();
      co_return RunOutcome(std::string(texts::kTooManyResultSets));
    }
    co_return RunOutcome(build_result(std::move(outcome), type_names, start));
  } catch (const WireError& e) {
    co_return RunOutcome(query_error_text(e, client));
  }
}

}  // namespace

Task<RunOutcome> execute_sql(SessionRef session, std::string sql, std::chrono::steady_clock::time_point start) {
  // The Query message ends the text at its first NUL byte: the server would run only the part
  // before it.
  if (sql.find('\0') != std::string::npos) co_return RunOutcome(std::string(texts::kSqlHasNul));
  // The text is split here, on the caller's thread; the round trips are made from the
  // connection's own loop, so none of them hands its answer to another thread.
  auto loop = session->client->executor();
  if (session->mode == AccessMode::Read) {
    auto run = [session, start](std::string text) -> Task<RunOutcome> {
      const bool lone = statement_count(text) == 1;
      co_return co_await run_round_trips(session, std::move(text), lone, start);
    };
    co_return co_await asio::co_spawn(loop, run_in_read_transaction(session, std::move(sql), std::move(run)),
                                      asio::use_awaitable);
  }
  const bool lone = statement_count(sql) == 1;
  co_return co_await asio::co_spawn(loop, run_round_trips(session, std::move(sql), lone, start), asio::use_awaitable);
}

namespace {

// What the run waits for: the statement's outcome, or word of a user's cancel.
using RunEvent = std::variant<RunOutcome, PostgresSession::UserCancel>;

// Stops the session telling this run of user cancels once the run is over.
struct CancelListening {
  PostgresSession& session;
  ~CancelListening() { session.listen_for_user_cancel(nullptr); }
};

}  // namespace

Task<RunOutcome> run_query_with_time_limit(std::optional<std::chrono::steady_clock::duration> limit,
                                           SessionRef session, std::string sql, const PostgresTimings& timings) {
  if (trim_whitespace(sql).empty() || sql.size() > kMaxSqlBytes) co_return RunOutcome(std::string(texts::kSqlEmptyOrLarge));
  auto permit = session->try_permit();
  if (!permit) co_return RunOutcome(std::string(texts::kQueryAlreadyRunning));
  auto start = std::chrono::steady_clock::now();

  // The run goes on by itself while the deadline passes or a user's cancel is sent; its outcome
  // and word of the cancel arrive in one mailbox.
  auto [tx, rx] = Mailbox<RunEvent>::make();
  session->listen_for_user_cancel([tx](PostgresSession::UserCancel what) { tx.send(RunEvent(what)); });
  CancelListening listening{*session};
  auto executor = co_await asio::this_coro::executor;
  asio::co_spawn(executor, execute_sql(session, std::move(sql), start),
                 [tx = std::move(tx)](std::exception_ptr failure, RunOutcome outcome) mutable {
                   if (failure) outcome = std::string(texts::kQueryFailed);
                   tx.send(RunEvent(std::move(outcome)));
                   tx.reset();
                 });
  // The next event within d (none when d passes first).
  auto receive_within = [rx = rx](std::chrono::steady_clock::duration d) -> Task<std::optional<RunEvent>> {
    auto received = co_await with_timeout(rx->receive(), d);
    if (!received || !*received) co_return std::nullopt;
    co_return std::move(**received);
  };
  // The statement's outcome within d, passing over further word of cancels.
  auto outcome_within = [&](std::chrono::steady_clock::duration d) -> Task<std::optional<RunOutcome>> {
    const auto until = std::chrono::steady_clock::now() + d;
    for (;;) {
      const auto left = until - std::chrono::steady_clock::now();
      if (left <= std::chrono::steady_clock::duration::zero()) co_return std::nullopt;
      auto event = co_await receive_within(left);
      if (!event) co_return std::nullopt;
      if (auto* outcome = std::get_if<RunOutcome>(&*event)) co_return std::move(*outcome);
    }
  };

  const auto deadline = limit ? std::optional(start + *limit) : std::nullopt;
  for (;;) {
    const auto left = deadline ? *deadline - std::chrono::steady_clock::now()
                               : std::chrono::steady_clock::duration(std::chrono::hours(24 * 365));
    std::optional<RunEvent> event;
    if (left > std::chrono::steady_clock::duration::zero()) event = co_await receive_within(left);
    if (!event) {
      if (deadline && std::chrono::steady_clock::now() >= *deadline) break;
      continue;
    }
    if (auto* outcome = std::get_if<RunOutcome>(&*event)) co_return std::move(*outcome);
    // A user's cancel is bounded as a deadline's is: no answer within the cancel limit closes
    // the session, and a delivered one leaves the statement the grace to end with the server's
    // error (or its result) before the session is closed.
    if (std::get<PostgresSession::UserCancel>(*event) == PostgresSession::UserCancel::NoAnswer) {
      session->abort_driver();
      co_return RunOutcome(std::string(texts::kUserCancelGotNoAnswer));
    }
    if (auto ended = co_await outcome_within(timings.grace)) co_return std::move(*ended);
    session->abort_driver();
    co_return RunOutcome(std::string(texts::kCancelledQueryDidNotStop));
  }

  // The cancel connection gets a bound of its own: a server (or a tunnel) that holds it open
  // would otherwise keep the session busy for as long as it likes.
  if (!co_await with_timeout(cancel_postgres_query(*session, timings), timings.cancel)) {
    session->abort_driver();
    co_return RunOutcome(std::string(texts::kCancelGotNoAnswer));
  }
  auto graced = co_await outcome_within(timings.grace);
  if (!graced) {
    session->abort_driver();
    co_return RunOutcome(std::string(texts::kQueryDidNotStop));
  }
  // A statement that finished within the grace keeps its result: it may have committed, and
  // calling it cancelled would invite running it again. One that ended in an error (most often
  // the cancel itself) is reported as cancelled.
  auto& outcome = *graced;
  if (outcome.index() == 0) co_return std::move(outcome);
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(*limit).count();
  co_return RunOutcome(texts::query_cancelled(static_cast<std::uint64_t>(seconds)));
}

Task<std::string> probe_transaction_state(SessionRef session, const PostgresTimings& timings) {
  auto permit = session->try_permit();
  if (!permit) co_return "unknown";
  try {
    std::string probe = "SELECT now() = statement_timestamp()";
    auto answered = co_await with_timeout(session->client->simple_query(std::move(probe)), timings.probe);
    if (!answered) co_return "unknown";
    for (const auto& statement : answered->statements) {
      for (const auto& row : statement.rows) {
        if (row.empty() || !row[0]) continue;
        if (*row[0] == "t") co_return "idle";
        if (*row[0] == "f") co_return "inTransaction";
        co_return "unknown";
      }
    }
    co_return "unknown";
  } catch (const WireError& e) {
    co_return e.is_server() && e.server().sqlstate == "25P02" ? "failed" : "unknown";
  }
}

}  // namespace calderix::postgres
