/*
 * Keeps a session's single connection slot filled: a sound connection within the age limit stays,
 * and otherwise the slot is emptied and refilled through the running tunnel.
 */
#include "valkey/session_connection.hpp"

#include "tunnels/tunnel_streams.hpp"
#include "valkey/valkey_texts.hpp"

namespace calderix::valkey {

Task<void> ensure_session_connection(ValkeySession& session, const CacheTimers& timers) {
  if (session.connection && !session.connection->broken() &&
      timers.clock->steady_now() - session.connection->opened_at() <= timers.max_age) {
    co_return;
  }
  // Emptied before the tunnel check and the open, so a throw from either leaves no broken or aged
  // connection in the slot.
  session.connection.reset();
  if (!session.target.manager || !tunnels::is_tunnel_running(*session.target.manager, session.target.tunnel_id)) {
    throw connection_error(texts::kTunnelNotRunning);
  }
  co_await open_session_connection(session, timers);
}

Task<void> open_session_connection(ValkeySession& session, const CacheTimers& timers) {
  try {
    session.connection = co_await open_connection(session.target, session.auth, timers);
  } catch (const CacheError& e) {
    // Other kinds leave the flag as it was; a successful open clears it.
    if (e.kind() == CacheErrorKind::Connection) session.open_failed = true;
    throw;
  }
  session.open_failed = false;
}

}  // namespace calderix::valkey
