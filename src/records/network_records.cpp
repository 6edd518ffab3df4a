/*
 * Reads single items of AWS answers into records by looking up named members. An item without a
 * member it needs yields nullopt, while optional members are simply left unset. The block readers
 * return lists instead, which are empty when nothing usable is found.
 */
#include "records/network_records.hpp"

#include <charconv>

#include "core/json/json_fields.hpp"
#include "core/text/ascii.hpp"

namespace calderix {

namespace {

using json::member;

std::vector<const Json*> list_of(const Json& node, std::string_view key) { return json::entries(member(node, key)); }

std::vector<std::string> blocks(const Json& node, std::string_view list, std::string_view key) {
  std::vector<std::string> out;
  for (const Json* e : list_of(node, list)) {
    if (auto block = json::text(*e, key)) out.push_back(*block);
  }
  return out;
}

// Takes a JSON integer or a string that is a number from end to end: "6379" gives 6379, while
// "6379x" and "" give none.
std::optional<std::int64_t> number_of(const Json* v) {
  if (!v) return std::nullopt;
  if (v->is_number_integer()) return v->get<std::int64_t>();
  if (!v->is_string()) return std::nullopt;
  const auto& s = v->get_ref<const std::string&>();
  std::int64_t n = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return n;
}

}  // namespace

std::optional<HostPort> endpoint_host_port(const Json* endpoint) {
  if (!endpoint || !endpoint->is_object()) return std::nullopt;
  auto address = json::text(*endpoint, "Address");
  auto port = number_of(member(*endpoint, "Port"));
  // The range is checked before the cast, which would otherwise wrap 70000 to 4464.
  if (!address || !port || *port < 0 || *port > 65535) return std::nullopt;
  return HostPort{ascii_lower(*address), static_cast<std::uint16_t>(*port)};
}

std::optional<std::string> user_auth_lookup(const std::map<std::string, std::string, std::less<>>& table,
                                            std::string_view user_id) {
  auto it = table.find(user_id);
  if (it == table.end()) return std::nullopt;
  return it->second;
}

std::optional<ReplicationMember> replication_member_entry(const Json& member) {
  auto id = json::text(member, "CacheClusterId");
  if (!id) return std::nullopt;
  return ReplicationMember{*id, json::text(member, "CurrentRole"), endpoint_host_port(json::member(member, "ReadEndpoint"))};
}

std::optional<PeerVpc> peer_vpc_entry(const Json& connection, std::string_view vpc_id) {
  const Json* requester = member(connection, "requesterVpcInfo");
  const Json* accepter = member(connection, "accepterVpcInfo");
  if (!requester || !accepter || !requester->is_object() || !accepter->is_object()) return std::nullopt;
  const Json* far = nullptr;
  // A missing vpcId compares unequal to any text, so it never matches. The requester is tested
  // first, so when both sides carry the id the accepter is the far one.
  if (json::text(*requester, "vpcId") == vpc_id) far = accepter;
  else if (json::text(*accepter, "vpcId") == vpc_id) far = requester;
  if (!far) return std::nullopt;
  PeerVpc out;
  out.connection_id = json::text(connection, "vpcPeeringConnectionId").value_or("");
  out.cidr_blocks = blocks(*far, "cidrBlockSet", "cidrBlock");
  // The single block is read only when the set gave none, so it is not listed twice.
  if (out.cidr_blocks.empty()) {
    if (auto own = json::text(*far, "cidrBlock")) out.cidr_blocks.push_back(*own);
  }
  out.owner = json::text(*far, "ownerId");
  out.vpc_id = json::text(*far, "vpcId");
  return out;
}

std::vector<std::string> vpc_cidr_blocks(const Json& vpc) {
  std::vector<std::string> out = blocks(vpc, "cidrBlockAssociationSet", "cidrBlock");
  if (out.empty()) {
    if (auto own = json::text(vpc, "cidrBlock")) out.push_back(*own);
  }
  // Added after the fallback above, so that IPv6 blocks alone do not keep the VPC's own IPv4 block
  // out.
  for (auto& v6 : blocks(vpc, "ipv6CidrBlockAssociationSet", "ipv6CidrBlock")) out.push_back(std::move(v6));
  return out;
}

std::optional<std::string> vpc_name(const Json& vpc) {
  for (const Json* tag : list_of(vpc, "tagSet")) {
    // The first "Name" tag decides, even when it has no value text.
    if (json::text(*tag, "key") == "Name") return json::text(*tag, "value");
  }
  return std::nullopt;
}

}  // namespace calderix
