// Stopping a running statement the protocol's way: a second stream to the same server, by the
// session's route (a new tunnel stream, or a new connection to the local port), carries a
// cancel request over TLS for the session's backend. The session's own connection is not
// touched; the statement ends with the server's error.
#pragma once

#include <optional>
#include <string>

#include "core/runtime.hpp"
#include "postgres/postgres_session.hpp"

namespace calderix::postgres {

// None when the request was delivered; else the tunnel's sentence or "Cancellation failed".
Task<std::optional<std::string>> cancel_postgres_query(const PostgresSession& session, const PostgresTimings& timings);

// The postgres_cancel command: as above under the cancel limit ("Cancellation timed out").
Task<void> postgres_cancel(PostgresState& state, std::string session_id);

}  // namespace calderix::postgres
