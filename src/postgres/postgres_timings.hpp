// Every time limit of the PostgreSQL console in one place, so tests run them scaled down.
#pragma once

#include <chrono>

namespace calderix::postgres {

struct PostgresTimings {
  using ms = std::chrono::milliseconds;
  ms local_port_probe{750};
  ms socket_connect{15000};
  ms connect{20000};          // TLS, start-up and login
  ms connect_check{10000};    // the SELECT 1 after connecting
  ms ping{8000};
  ms probe{5000};             // the transaction-state probe
  ms cancel{10000};           // a cancel request, end to end
  ms grace{5000};             // after a cancel request, before the session is closed
  ms introspect{60000};       // the catalog scan of an introspection
  ms cron_jobs{10000};        // its list of scheduled jobs
  ms definition{20000};       // reading one object's source
  ms top_statements{20000};   // the three statements of a top-statements read
};

}  // namespace calderix::postgres
