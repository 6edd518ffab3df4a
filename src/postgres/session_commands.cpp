/*
 * Reports whether a session can take a command now, and closes sessions by id. The ping holds the
 * session's permit while its query runs and turns an unknown id, a closed client and a WireError
 * into plain words.
 */
#include "postgres/session_commands.hpp"

#include "core/errors.hpp"
#include "core/with_timeout.hpp"

namespace calderix::postgres {

Task<std::string> postgres_ping(PostgresState& state, std::string session_id) {
  SessionRef session;
  try {
    session = state.get(session_id);
  } catch (const UserError&) {
    co_return "lost";
  }
  if (session->client->is_closed()) co_return "lost";
  auto permit = session->try_permit();
  if (!permit || session->metadata_work.load() != 0) co_return "busy";
  try {
    std::string ping = "SELECT 1";
    auto answered = co_await with_timeout(session->client->simple_query(std::move(ping)), state.timings().ping);
    co_return answered ? "ok" : "lost";
  } catch (const WireError& e) {
    // A server error is still an answer, so the connection is alive.
    co_return e.is_server() ? "ok" : "lost";
  }
}

void postgres_close(PostgresState& state, const std::string& session_id) { state.close(session_id); }

}  // namespace calderix::postgres
