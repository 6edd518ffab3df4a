// Running SQL on a session: `execute_sql` sends the text with the simple-query protocol (a lone
// statement is first described to learn its column types) and keeps at most 1,000 rows and
// 1 MiB of values over at most 100 statements; `run_query_with_time_limit` holds the session's
// permit around it, and past the limit sends a cancel request (bounded by the cancel limit) and
// gives the statement a grace period before it closes the session. A user's cancel of the
// session (postgres_cancel) bounds the run the same way: once delivered the statement has the
// grace to end, and one that got no answer closes the session. `probe_transaction_state` tells
// whether the session is inside a transaction. A read session's text runs inside the read-only
// transaction of read_transaction.hpp. Failures are the sentences the page shows.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <variant>

#include "core/runtime.hpp"
#include "postgres/postgres_session.hpp"
#include "postgres/query_result.hpp"

namespace calderix::postgres {

using RunOutcome = std::variant<QueryResult, std::string>;

// The sentence for a failed statement.
std::string query_error_text(const WireError& error, const WireConnection& client);

Task<RunOutcome> execute_sql(SessionRef session, std::string sql, std::chrono::steady_clock::time_point start);

// limit: none for no limit.
Task<RunOutcome> run_query_with_time_limit(std::optional<std::chrono::steady_clock::duration> limit,
                                           SessionRef session, std::string sql, const PostgresTimings& timings);

// "idle", "inTransaction", "failed" or "unknown"; never fails.
Task<std::string> probe_transaction_state(SessionRef session, const PostgresTimings& timings);

}  // namespace calderix::postgres
