// The state of the port-forwarding tunnels as the pages and the menu-bar item see it:
// the answer of `list_tunnels` and the payload of "tunnels-changed".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace calderix {

struct SessionView {
  std::string state;                      // same words as a tunnel's state
  std::optional<std::string> local;       // the local address the session listens on
  std::optional<std::string> local_error;  // why the local listener failed
};

struct TunnelView {
  std::string id;
  std::string name;
  std::string profile;
  std::string region;
  std::size_t forwards = 0;  // each forward needs one session
  bool local_access = false;
  // "stopped", "connecting", "connected", "reconnecting", "stale", "signIn" or "closed"
  std::string state = "stopped";
  std::optional<std::uint32_t> attempt;
  std::optional<std::string> reason;
  std::vector<SessionView> sessions;
};

struct TunnelsSnapshot {
  std::vector<TunnelView> tunnels;
  std::uint32_t max_sessions = 6;
  std::uint32_t sessions_used = 0;
};

}  // namespace calderix
