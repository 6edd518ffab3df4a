// A running tunnel for client tests without the Session Manager: the saved tunnel is put in the
// manager's running map with one open session per forward, and each connection through it is a
// plain loopback TCP connection to the port `route` gives that forward (none: the sentence
// `refusal`). Sessions can be set to any status afterwards to script "not running" or
// "still connecting".
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tunnels/tunnel_manager.hpp"

namespace calderix::testing {

using TunnelRoute = std::function<std::optional<std::uint16_t>(const tunnels::Forward&)>;

std::shared_ptr<tunnels::RunningTunnel> run_stand_in_tunnel(tunnels::TunnelManager& manager, const std::string& id,
                                                            TunnelRoute route,
                                                            std::string refusal = "The tunnel has closed.");

// Every forward of the tunnel to the one loopback port.
inline TunnelRoute to_loopback_port(std::uint16_t port) {
  return [port](const tunnels::Forward&) { return std::optional<std::uint16_t>(port); };
}

}  // namespace calderix::testing
