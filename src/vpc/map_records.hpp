// The answer of the ECS network map: the service's peers with their port rows, the domain names
// its tasks looked up, and the logs behind both halves, with a sentence for a half that is empty.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json/json.hpp"

namespace calderix::vpc {

struct NetworkPeerPort {
  std::uint32_t port = 0;
  std::string protocol;
  std::optional<std::string> port_name;
  std::string direction;  // "outbound" or "inbound"
  std::uint64_t bytes_sent = 0;
  std::uint64_t bytes_received = 0;
  std::uint64_t packets_sent = 0;
  std::uint64_t packets_received = 0;
  std::uint64_t flows = 0;
  std::uint64_t rejected_flows = 0;
};

struct NetworkPeer {
  std::string address;
  std::string kind;
  std::string label;
  std::optional<std::string> interface_id;
  std::optional<std::string> ecs_service;
  std::vector<NetworkPeerPort> ports;
  std::vector<std::string> domains;
};

struct NetworkDomain {
  std::string name;
  std::uint64_t lookups = 0;
  std::uint64_t failures = 0;
  std::vector<std::string> addresses;
};

struct MapLogSource {
  std::string id;
  std::string log_group;
};

struct EcsNetworkMap {
  std::string service;
  std::vector<std::string> task_addresses;
  std::optional<std::string> vpc_id;
  std::uint32_t range_minutes = 0;
  std::optional<MapLogSource> flow_log;
  std::optional<std::string> flow_log_issue;
  std::optional<MapLogSource> dns_log;
  std::optional<std::string> dns_issue;
  std::vector<NetworkPeer> peers;
  std::vector<NetworkDomain> domains;
  double bytes_scanned = 0;
  bool truncated = false;
};

Json network_map_json(const EcsNetworkMap& map);

}  // namespace calderix::vpc
