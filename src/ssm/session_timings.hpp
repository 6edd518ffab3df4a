// Every time constant and bound of a Session Manager session in one place, so tests run the
// session scaled down instead of waiting for real seconds.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "core/clock.hpp"

namespace calderix::ssm {

using std::chrono::milliseconds;

struct SessionTimings {
  milliseconds connect_limit{30000};  // TCP, TLS and the WebSocket upgrade together
  milliseconds proxy_reach_limit{3100};  // through a proxy: TCP to its socket (its answer then has connect_limit)
  milliseconds resend_tick{200};      // the first tick fires as soon as a connection starts
  milliseconds resend_age{1000};      // an entry is due when more than this has passed since its last send
  std::uint32_t resend_limit = 300;
  milliseconds handshake_limit{30000};  // for a replacement session's handshake
  milliseconds keepalive_tick{20000};
  milliseconds stale_after{60000};
  milliseconds dead_after{80000};
  std::array<milliseconds, 5> backoff{milliseconds{1000}, milliseconds{2000}, milliseconds{5000},
                                      milliseconds{15000}, milliseconds{60000}};
  milliseconds close_limit{2000};  // for the close frame at the end of a session
  // How long the reader waits for the writer to take the acknowledgements in hand once they pass
  // their bound. A writer that cannot write at all waits for an agent that may itself wait for
  // us to read (its output to us backed up), so past this the reader reads on and leaves further
  // acknowledgements to the agent's resend until the writer has taken the ones in hand.
  milliseconds writer_wait{200};
  std::size_t reorder_bound = 10000;               // agent messages held ahead of their turn
  std::size_t reorder_byte_bound = 16 * 1024 * 1024;  // and their payload bytes together
  // What waits for one local reader. While the stream is the only one open, past
  // stream_backlog_limit the channel is held (nothing more is read, so the agent slows the
  // destination down) until half of it is written out. While any other stream is open the
  // channel is never held for it: its bytes are kept, in memory up to stream_backlog_limit (and
  // session_memory_limit for all streams together), then in an unlinked temporary file, and the
  // stream is cut only once more than stream_spill_limit waits for it, or when its socket has
  // taken nothing for stall_limit while more than stream_backlog_limit waited.
  std::uint64_t stream_backlog_limit = 8 << 20;
  std::uint64_t session_memory_limit = 32 << 20;
  std::uint64_t stream_spill_limit = std::uint64_t{1} << 30;
  milliseconds stall_limit{120000};
  // A gap in the agent's sequence not filled this long after it opened (or after the connection
  // started) ends the connection, so that a resume has the agent send from the gap; the same gap
  // after gap_resumes resumes ends the session.
  milliseconds gap_limit{3000};
  std::uint32_t gap_resumes = 2;
  // Connections in a row that may end with nothing acknowledged (the resend limit reached, no
  // acknowledgement since the last such end) before the session is replaced rather than
  // resumed; one more such end after that ends the session.
  std::uint32_t unacknowledged_resumes = 1;
  std::size_t max_message = 1 << 20;              // the largest WebSocket message accepted
  const Clock* clock = &system_clock();

  // The wait before reconnect attempt n (1-based): the table, then its last value for ever.
  milliseconds backoff_for(std::uint32_t attempt) const {
    const std::size_t i = attempt == 0 ? 0 : std::min<std::size_t>(attempt, backoff.size()) - 1;
    return backoff[i];
  }
};

}  // namespace calderix::ssm
