#include "postgres/read_transaction.hpp"

#include <exception>

#include "postgres/postgres_texts.hpp"
#include "postgres/read_mode.hpp"

namespace calderix::postgres {

namespace {

constexpr const char* kRollBack = "ROLLBACK";
constexpr const char* kUnlock = "SELECT pg_catalog.pg_advisory_unlock_all()";

// Whether the check's answer says the transaction is read-only.
bool still_read_only(const QueryOutcome& checked) {
  for (const auto& statement : checked.statements) {
    if (!statement.columns.empty()) {
      return !statement.rows.empty() && !statement.rows[0].empty() && statement.rows[0][0] == "on";
    }
  }
  return false;
}

// Ends the session's own transaction, still open after a run or its check failed, and lets go of
// the advisory locks it took.
Task<void> end_own_transaction(WireConnection& client) {
  std::string end = std::string(kRollBack) + "; " + kUnlock;
  co_await client.simple_query(std::move(end));
}

}  // namespace

std::string read_session_sent_text(std::string sql) {
  return read_transaction_control(sql) == TransactionControl::Ends ? std::string(kRollBack) : std::move(sql);
}

Task<RunOutcome> run_in_read_transaction(SessionRef session, std::string sql,
                                         std::function<Task<RunOutcome>(std::string)> run) {
  // Every text is a named local before it is awaited on: GCC 12 frees a temporary made inside a
  // co_await expression twice.
  auto& client = *session->client;
  auto plan = read_transaction_plan(sql);
  // Transaction control out of place is never sent, whoever calls.
  if (plan.refusal) co_return RunOutcome(std::move(*plan.refusal));
  const auto control = plan.control;
  auto turn = co_await session->take_turn();
  try {
    if (control == TransactionControl::Ends) {
      std::string roll_back = kRollBack;
      auto outcome = co_await run(std::move(roll_back));
      if (outcome.index() == 0) {
        std::string unlock = kUnlock;
        co_await client.simple_query(std::move(unlock));
      }
      co_return outcome;
    }
    // Settings are the session's: outside a block they are set (in the server's own transaction,
    // read-only by the session's default) and kept.
    if (control == TransactionControl::SettingsOnly && client.transaction_status() == 'I') {
      co_return co_await run(std::move(sql));
    }
    // The session's own transaction around this run: none is open, and the text opens none.
    const bool own = control == TransactionControl::None && client.transaction_status() == 'I';
    if (own) {
      std::string begin = "BEGIN READ ONLY";
      co_await client.simple_query(std::move(begin));
    }
    auto outcome = co_await run(std::move(sql));
    if (client.is_closed()) co_return outcome;
    if (outcome.index() == 1) {
      if (own && client.transaction_status() != 'I') co_await end_own_transaction(client);
      co_return outcome;
    }
    // A text that ended the transaction is past checking: whatever it did is not trusted.
    bool holds = client.transaction_status() != 'I';
    if (holds) {
      std::string check = std::string("SHOW transaction_read_only; ") +
                          (own ? std::string(kRollBack) + "; " : std::string()) + kUnlock;
      std::exception_ptr failed;
      bool server_refused = false;
      try {
        auto checked = co_await client.simple_query(std::move(check));
        holds = still_read_only(checked);
      } catch (const WireError& e) {
        failed = std::current_exception();
        server_refused = e.is_server();
      }
      if (failed) {
        // A failed check skips the rest of its text, the rollback included: the session's own
        // transaction would stay open, aborted, and fail every later statement.
        if (own && server_refused && client.transaction_status() != 'I') co_await end_own_transaction(client);
        std::rethrow_exception(failed);
      }
    }
    if (!holds) {
      session->abort_driver();
      co_return RunOutcome(std::string(texts::kReadOnlyLost));
    }
    co_return outcome;
  } catch (const WireError& e) {
    co_return RunOutcome(query_error_text(e, client));
  }
}

}  // namespace calderix::postgres
