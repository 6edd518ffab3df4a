// What the database, cache and broker clients ask of the tunnels: whether a tunnel runs, where
// a running tunnel forwards to, which saved tunnel belongs to a cluster or cache, and a
// connection to one destination through a running tunnel. None of these waits for the network
// or changes a tunnel; each holds the manager's locks only for its lookup.
//
// A connection is the caller's end of a local socket pair (`ssm::LocalStream`): the caller
// adopts the descriptor into its own socket and runs its protocol over it as over TCP. Closing
// it closes the multiplexed stream and so the bastion's connection to the destination.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ssm/session_stream.hpp"
#include "tunnels/tunnel_records.hpp"

namespace calderix::tunnels {

class TunnelManager;

// True when the tunnel is in the running map and one of its sessions is still alive
// (starting, open, reconnecting or not responding).
bool is_tunnel_running(const TunnelManager& manager, const std::string& id);

// The destinations of a running tunnel in session order, whatever the sessions' status;
// nothing when the tunnel is not in the running map.
std::optional<std::vector<Forward>> running_tunnel_forwards(const TunnelManager& manager, const std::string& id);

// A new connection to host:port (host compared without regard to ASCII case) through the
// running tunnel, or the sentence why not.
std::variant<ssm::LocalStream, std::string> connect_through_tunnel(TunnelManager& manager, const std::string& id,
                                                                   const std::string& host, std::uint16_t port);

struct MskTarget {
  std::string profile;
  std::string region;
};
struct CacheTarget {
  std::string profile;
  std::string region;
  std::string cache_arn;
};

// The saved tunnel's account side, or the sentence why it cannot serve that client.
std::variant<MskTarget, std::string> msk_tunnel_target(const TunnelManager& manager, const std::string& id);
std::variant<CacheTarget, std::string> valkey_tunnel_target(const TunnelManager& manager, const std::string& id);

}  // namespace calderix::tunnels
