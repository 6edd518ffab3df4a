// Conversions of EC2 and ElastiCache answers (as the client reads their XML: texts, lists of
// <item> or <member> as arrays, empty elements as null) that the cache discovery and the VPC
// views both build on: an ElastiCache endpoint, a user's authentication type, a replication
// group member, the far side of a VPC peering connection, and one VPC with its flow logs.
// None of them fails: an item they cannot use yields nothing and the caller leaves it out.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.hpp"

namespace calderix {

struct HostPort {
  std::string host;  // ASCII letters lower-cased
  std::uint16_t port = 0;
};

// {"Address", "Port"}: none when the endpoint, its address or a port of 0 to 65535 is missing.
std::optional<HostPort> endpoint_host_port(const Json* endpoint);

// The user's authentication type from the caller's table of user ids.
std::optional<std::string> user_auth_lookup(const std::map<std::string, std::string, std::less<>>& table,
                                            std::string_view user_id);

struct ReplicationMember {
  std::string cluster_id;
  std::optional<std::string> role;  // "primary" or "replica", as AWS wrote it
  std::optional<HostPort> endpoint;
};

// One NodeGroupMember; none without a CacheClusterId.
std::optional<ReplicationMember> replication_member_entry(const Json& member);

struct PeerVpc {
  std::string connection_id;
  std::vector<std::string> cidr_blocks;
  std::string label;                  // left empty for the caller
  std::optional<std::string> owner;
  std::optional<std::string> vpc_id;
  std::optional<std::string> detail;  // left absent for the caller
};

// The far side of a peering connection seen from `vpc_id`; none when the connection lacks a
// side or neither side is that VPC.
std::optional<PeerVpc> peer_vpc_entry(const Json& connection, std::string_view vpc_id);

// The IPv4 blocks of a VPC (its association set, else its own block), then its IPv6 blocks.
std::vector<std::string> vpc_cidr_blocks(const Json& vpc);
// The value of the first "Name" tag, when it has one.
std::optional<std::string> vpc_name(const Json& vpc);

template <class FlowLog>
struct VpcEntry {
  std::string vpc_id;
  std::vector<std::string> cidr_blocks;
  std::string state;
  std::vector<FlowLog> flow_logs;
  std::optional<std::string> name;
  bool is_default = false;
};

// One VPC of DescribeVpcs with its flow logs taken out of the caller's table. FlowLog has `id`
// and `resource_type` texts and an optional `unqueryable_reason`; the flow logs are ordered
// queryable first, then those of resource type "vpc", then by id.
template <class FlowLog>
std::optional<VpcEntry<FlowLog>> vpc_entry(const Json& vpc,
                                           std::map<std::string, std::vector<FlowLog>, std::less<>>& flow_logs) {
  const auto id = vpc.is_object() && vpc.contains("vpcId") && vpc["vpcId"].is_string()
                      ? std::optional<std::string>(vpc["vpcId"].template get<std::string>())
                      : std::nullopt;
  if (!id) return std::nullopt;
  VpcEntry<FlowLog> out;
  out.vpc_id = *id;
  out.cidr_blocks = vpc_cidr_blocks(vpc);
  out.state = vpc.contains("state") && vpc["state"].is_string() ? vpc["state"].template get<std::string>() : "";
  if (auto it = flow_logs.find(*id); it != flow_logs.end()) {
    out.flow_logs = std::move(it->second);
    flow_logs.erase(it);
  }
  std::stable_sort(out.flow_logs.begin(), out.flow_logs.end(), [](const FlowLog& a, const FlowLog& b) {
    const bool qa = !a.unqueryable_reason.has_value();
    const bool qb = !b.unqueryable_reason.has_value();
    if (qa != qb) return qa;
    const bool va = a.resource_type == "vpc";
    const bool vb = b.resource_type == "vpc";
    if (va != vb) return va;
    return a.id < b.id;
  });
  out.name = vpc_name(vpc);
  out.is_default = vpc.contains("isDefault") && (vpc["isDefault"] == "true" || vpc["isDefault"] == true);
  return out;
}

}  // namespace calderix
