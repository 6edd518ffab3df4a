/*
 * Keeps the per-session permission to write as one optional instant: empty means off, and a value
 * means on since then or since the last restart. Nothing here runs on a timer; expiry is noticed
 * and stored when a write is checked or the status is read.
 */
#include "valkey/write_switch.hpp"

#include "tunnels/tunnel_streams.hpp"
#include "valkey/cache_error.hpp"
#include "valkey/valkey_texts.hpp"

namespace calderix::valkey {

namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Whole seconds since the writes-on instant reach the idle limit.
bool idle_limit_passed(std::chrono::steady_clock::time_point on, const CacheTimers& timers) {
  // Both sides are cut to whole seconds: with a limit of 10 s, 9.9 s counts as 9 and still passes.
  return duration_cast<seconds>(timers.clock->steady_now() - on) >= duration_cast<seconds>(timers.write_idle);
}

}  // namespace

void set_write_switch(ValkeySession& session, bool on, const CacheTimers& timers) {
  session.update_writes_on([&](auto& at) { at = on ? std::optional(timers.clock->steady_now()) : std::nullopt; });
}

void check_writes_allowed(ValkeySession& session, const CacheTimers& timers) {
  const char* refusal = nullptr;
  session.update_writes_on([&](auto& at) {
    if (!at) {
      refusal = texts::kWritesOff;
    } else if (idle_limit_passed(*at, timers)) {
      // Clearing it means the next attempt is told that writes are off, not that they timed out.
      at.reset();
      refusal = texts::kWritesTimedOut;
    }
  });
  // Thrown only after the update has returned, so the cleared state is already stored.
  if (refusal) throw request_error(refusal);
}

void restart_write_idle(ValkeySession& session, const CacheTimers& timers) {
  session.update_writes_on([&](auto& at) {
    // Extends a switch that is on; it never turns one on.
    if (at) at = timers.clock->steady_now();
  });
}

WriteStatus write_switch_status(ValkeySession& session, const CacheTimers& timers) {
  WriteStatus status;
  session.update_writes_on([&](auto& at) {
    if (at && idle_limit_passed(*at, timers)) {
      at.reset();
      return;
    }
    if (!session.target.manager || !tunnels::is_tunnel_running(*session.target.manager, session.target.tunnel_id)) {
      at.reset();
      return;
    }
    if (!at) return;
    const auto left = *at + timers.write_idle - timers.clock->steady_now();
    status.writesEnabled = true;
    // The whole-second comparison can leave a sliver past the limit, so a negative remainder is
    // reported as 0.
    status.writesOffInMs = left.count() > 0 ? static_cast<std::uint64_t>(duration_cast<milliseconds>(left).count()) : 0;
  });
  return status;
}

}  // namespace calderix::valkey
