// The write switch of a cache session: off when the session starts, on after the user confirms
// it, and off again after 15 minutes without a write, when the tunnel stops, when the
// connection fails or when the user turns it off. There is no timer: the switch turns itself
// off when one of these functions looks at it.
#pragma once

#include <cstdint>
#include <optional>

#include "valkey/valkey_session.hpp"

namespace calderix::valkey {

struct WriteStatus {
  bool writesEnabled = false;
  std::optional<std::uint64_t> writesOffInMs;  // none while writes are off
};

// On: writes on from now (or the idle period restarted); off: writes off.
void set_write_switch(ValkeySession& session, bool on, const CacheTimers& timers);

// Nothing when a write may go ahead, else CacheError (request): writes are off, or they have
// just turned off after the idle limit.
void check_writes_allowed(ValkeySession& session, const CacheTimers& timers);

// After a write the cache answered without an error: the idle period starts again, if writes
// are still on.
void restart_write_idle(ValkeySession& session, const CacheTimers& timers);

// The switch as the pages see it; turns writes off on the way when the idle limit has passed
// or the tunnel has stopped.
WriteStatus write_switch_status(ValkeySession& session, const CacheTimers& timers);

}  // namespace calderix::valkey
