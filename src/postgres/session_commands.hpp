// The two small session commands: `postgres_ping` (is the session usable now: "ok", "busy" or
// "lost", never an error) and `postgres_close` (removes the session and ends its connection).
#pragma once

#include <string>

#include "core/runtime.hpp"
#include "postgres/postgres_session.hpp"

namespace calderix::postgres {

Task<std::string> postgres_ping(PostgresState& state, std::string session_id);
void postgres_close(PostgresState& state, const std::string& session_id);

}  // namespace calderix::postgres
