// Every time limit and interval of the Kafka client in one place, so tests run them scaled.
#pragma once

#include <chrono>
#include <cstdint>

namespace calderix::kafka {

struct KafkaTimers {
  std::chrono::milliseconds exchange{30'000};       // one request and its answer (Fetch: plus its max wait)
  std::chrono::milliseconds opening{25'000};        // opening a connection: stream, TLS, ApiVersions, SASL
  std::chrono::milliseconds retry_pause{400};       // before a command's second attempt
  std::chrono::milliseconds maintenance{20'000};    // between passes over the pools
  std::chrono::milliseconds idle_limit{120'000};    // a connection unused this long is closed
  std::chrono::milliseconds tail_retry{1'000};      // before a live tail fetches again after a failure
  std::chrono::milliseconds tail_paused_look{200};  // between two looks at a paused tail
  std::chrono::milliseconds tail_event_gap{250};    // shortest time between two events of one tail
  std::chrono::milliseconds tail_behind{3'000};     // a tail behind for longer jumps to the end
  std::int32_t tail_max_wait_ms = 400;              // a tail's Fetch waits at most this long for records
};

}  // namespace calderix::kafka
