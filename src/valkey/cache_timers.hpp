// Every time limit of the Valkey client in one place, so tests can shorten them and move the
// clock instead of waiting.
#pragma once

#include <chrono>

#include "core/clock.hpp"

namespace calderix::valkey {

struct CacheTimers {
  const Clock* clock = &system_clock();
  // Tunnel stream, TLS handshake, authentication and client name together.
  std::chrono::steady_clock::duration open = std::chrono::seconds(25);
  // All replies of one send, counted from the end of the write.
  std::chrono::steady_clock::duration reply = std::chrono::seconds(15);
  // A session's connection unused for longer than this is closed by the sweeper.
  std::chrono::steady_clock::duration idle = std::chrono::seconds(120);
  // A session's connection older than this is replaced before the next reading command.
  std::chrono::steady_clock::duration max_age = std::chrono::seconds(39600);
  // Writes switch themselves off after this long without a write.
  std::chrono::steady_clock::duration write_idle = std::chrono::seconds(900);
  // How often the sweeper looks at the sessions.
  std::chrono::steady_clock::duration sweep = std::chrono::seconds(30);
  // Live views: the longest wait for one pushed message, the time between two events of one
  // view, the keep-alive PING and the wait for subscriptions to be confirmed.
  std::chrono::steady_clock::duration live_read = std::chrono::milliseconds(250);
  std::chrono::steady_clock::duration live_window = std::chrono::milliseconds(250);
  std::chrono::steady_clock::duration keepalive = std::chrono::seconds(30);
  std::chrono::steady_clock::duration confirm = std::chrono::seconds(15);
  // Stream tails: how often a waiting tail looks for a stop, the wait while paused, and the
  // pause before reconnecting after a failed round.
  std::chrono::steady_clock::duration stop_poll = std::chrono::milliseconds(50);
  std::chrono::steady_clock::duration paused_wait = std::chrono::milliseconds(200);
  std::chrono::steady_clock::duration reconnect_wait = std::chrono::seconds(1);
};

}  // namespace calderix::valkey
