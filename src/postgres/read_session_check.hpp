// The check a read session's statement passes before it is sent: the refusals of read_mode.hpp,
// then the server's word on each function the text calls. The session asks pg_proc once per
// name (its answers stay with the session) and refuses a call when a function of that name is
// volatile, unless it is one of pg_catalog's volatile functions that only read. A server that
// cannot answer (a failed transaction, a lost connection, no answer within the probe limit)
// means the statement is not sent. Write sessions are not checked.
#pragma once

#include <optional>
#include <string>

#include "core/runtime.hpp"
#include "postgres/postgres_session.hpp"

namespace calderix::postgres {

// The sentence that refuses the text on this read session; none when it may be sent. Takes the
// session's permit while it asks the server ("A query is already running" when it is taken).
Task<std::optional<std::string>> read_session_refusal(SessionRef session, std::string sql,
                                                      const PostgresTimings& timings);

}  // namespace calderix::postgres
