// Opening a session: `rds_connect` checks the request, probes a local port, gets an IAM token
// from the aws CLI, opens the route (a tunnel stream or the loopback port), runs TLS and the
// login under a time limit, checks the connection with SELECT 1 and registers the session.
// `open_route` opens another stream by a session's route, as cancel requests need.
#pragma once

#include <string>

#include "core/json/json_fwd.hpp"
#include "core/runtime.hpp"
#include "postgres/postgres_session.hpp"
#include "records/postgres_connect_request.hpp"

namespace calderix::postgres {

// The sentence for a failed connect.
std::string connect_error_text(const WireError& error, const ConnectRequest& request);

// A new stream to the session's server by its route; throws UserError with the tunnel's
// sentence or WireError(Io).
Task<PlainSocket> open_route(const SessionRoute& route, const PostgresTimings& timings);

// The SessionInfo answer of a connect: the session, and the store's notice when saving is off.
Json session_info(const PostgresSession& session, const PostgresState& state);

// The SessionInfo answer, or UserError with the sentence.
Task<Json> rds_connect(PostgresState& state, tunnels::TunnelManager* tunnels, ConnectRequest request);

}  // namespace calderix::postgres
