// The commands that look after a cache session rather than its keys: the ping with which the
// pages watch a session, and the write switch behind the allow-writes confirmation.
#pragma once

#include <string>

#include "valkey/valkey_session.hpp"
#include "valkey/write_switch.hpp"

namespace calderix {
class Shell;
}

namespace calderix::valkey {

struct PingResult {
  std::string status;  // "ok", "busy" or "lost"
  bool writesEnabled = false;
  std::optional<std::uint64_t> writesOffInMs;
};

// Lost when the tunnel has stopped or the PING fails on the wire (writes off, the connection
// dropped); busy while another command holds the connection; ok otherwise. The PING does not
// count as a use of the connection.
Task<PingResult> valkey_ping(ValkeyState& state, std::string session_id);

// Off at once; on only after the user confirms it in the shell's dialog, with the tunnel running.
Task<WriteStatus> valkey_set_writes(ValkeyState& state, Shell& shell, std::string session_id, bool enabled);

}  // namespace calderix::valkey
