// Every wait of the tunnels in one place, so tests run them scaled down.
#pragma once

#include <chrono>

#include "ssm/session_timings.hpp"

namespace calderix::tunnels {

using std::chrono::milliseconds;

struct TunnelTimings {
  milliseconds watchdog_tick{30000};     // between two looks for idle tunnels
  milliseconds idle_limit{600000};       // a tunnel without connections this long is stopped
  milliseconds handshake_limit{30000};   // for a new session's first handshake
  milliseconds terminate_limit{8000};    // for ending one session at a stop
  milliseconds exit_limit{10000};        // for stopping every tunnel when the program ends
  milliseconds accept_retry{50};         // after a failed accept on a local listener
  milliseconds resolve_limit{3000};      // for one host name in the local setup
  milliseconds tls_probe_limit{10000};       // a tunnel test's TLS handshake
  milliseconds postgres_probe_limit{15000};  // a tunnel test's wait for PostgreSQL's answer
  milliseconds plain_probe_limit{3000};      // a tunnel test's wait on a destination that stays silent
  ssm::SessionTimings session;           // the Session Manager sessions themselves
};

}  // namespace calderix::tunnels
