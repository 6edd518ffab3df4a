// Testing a tunnel definition before it is saved: one session of its own to the first
// destination, a probe that suits the destination, and the session ended again.
#pragma once

#include <memory>
#include <string>
#include <variant>

#include "core/json/json_fwd.hpp"
#include "core/runtime.hpp"
#include "tunnels/tunnel_records.hpp"

namespace calderix::tunnels {

class TunnelManager;

// {sessionMs, connectMs, detail, confirmed}, or the sentence of the failure.
Task<std::variant<Json, std::string>> test_tunnel(std::shared_ptr<TunnelManager> manager, SavedTunnel tunnel);

}  // namespace calderix::tunnels
