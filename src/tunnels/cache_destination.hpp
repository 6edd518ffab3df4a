// Where an ElastiCache cache lives, for the bastion finder: its primary endpoint, and the
// security groups, VPC and subnets of a serverless cache or of a replication group's member
// clusters. A lookup that fails as a whole ends the finder with its sentence; the partial ones
// become notes.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/runtime.hpp"
#include "tunnels/reachability.hpp"
#include "tunnels/tunnel_detect.hpp"

namespace calderix::tunnels {

// The networks of the given subnets (adding its own notes on failure).
using SubnetReader = std::function<Task<std::vector<Ipv4Network>>(std::vector<std::string> subnet_ids)>;

// The destination of a "valkey" request, whose resource is the cache's ARN; throws UserError
// when there is no such cache or it cannot be described.
Task<DetectTarget> cache_destination(const DetectRequest& request, std::vector<std::string>& notes,
                                     SubnetReader read_subnets);

}  // namespace calderix::tunnels
