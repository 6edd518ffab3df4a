// How the reading commands of a session use its one connection: in turn behind the session's
// lock, reusing the connection while it is sound and younger than the age limit, opening a new
// one through the running tunnel when needed, and running the work once more on a fresh
// connection when the first try finds the connection lost (the work only reads, so a second run
// is harmless). A reply that did not come in time is not tried again.
#pragma once

#include "valkey/cache_error.hpp"
#include "valkey/valkey_session.hpp"

namespace calderix::valkey {

// Leaves a usable connection in the session's slot; the caller holds the connection lock.
// Throws CacheError: "The tunnel is not running. Start it on the Tunnels page." (connection)
// when a new connection is needed and the tunnel has stopped, or the open's own error.
Task<void> ensure_session_connection(ValkeySession& session, const CacheTimers& timers);

// Opens a new connection into the session's slot, noting in open_failed whether the open
// failed on the wire (valkey_ping reads it). Throws the open's CacheError.
Task<void> open_session_connection(ValkeySession& session, const CacheTimers& timers);

// work: CacheConnection& -> Task<T>.
template <class T, class Work>
Task<T> with_session_connection(ValkeySession& session, const CacheTimers& timers, Work work) {
  auto held = co_await session.connection_lock.lock();
  for (int attempt = 0;; ++attempt) {
    co_await ensure_session_connection(session, timers);
    bool retry = false;
    try {
      co_return co_await work(*session.connection);
    } catch (const CacheError& e) {
      // A cache that let the reply limit pass is answered as it is: the connection is broken and
      // the next command replaces it, but a second try now would hold the page for the open's
      // limit as well.
      if (e.kind() != CacheErrorKind::Connection || e.unanswered() || attempt >= 1) throw;
      retry = true;
    }
    if (retry) session.connection.reset();
  }
}

}  // namespace calderix::valkey
