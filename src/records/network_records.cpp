#include "records/network_records.hpp"

#include <charconv>

#include "core/text/ascii.hpp"

namespace calderix {

namespace {

const Json* field(const Json& node, std::string_view key) {
  if (!node.is_object()) return nullptr;
  auto it = node.find(key);
  return it == node.end() ? nullptr : &*it;
}

std::optional<std::string> text_of(const Json& node, std::string_view key) {
  const Json* v = field(node, key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

// A list element as the client reads it: an array, or one lone entry.
std::vector<const Json*> list_of(const Json& node, std::string_view key) {
  std::vector<const Json*> out;
  const Json* v = field(node, key);
  if (!v || v->is_null()) return out;
  if (v->is_array()) {
    for (const Json& e : *v) out.push_back(&e);
  } else {
    out.push_back(v);
  }
  return out;
}

std::vector<std::string> blocks(const Json& node, std::string_view list, std::string_view key) {
  std::vector<std::string> out;
  for (const Json* e : list_of(node, list)) {
    if (auto block = text_of(*e, key)) out.push_back(*block);
  }
  return out;
}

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
  auto address = text_of(*endpoint, "Address");
  auto port = number_of(field(*endpoint, "Port"));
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
  auto id = text_of(member, "CacheClusterId");
  if (!id) return std::nullopt;
  return ReplicationMember{*id, text_of(member, "CurrentRole"), endpoint_host_port(field(member, "ReadEndpoint"))};
}

std::optional<PeerVpc> peer_vpc_entry(const Json& connection, std::string_view vpc_id) {
  const Json* requester = field(connection, "requesterVpcInfo");
  const Json* accepter = field(connection, "accepterVpcInfo");
  if (!requester || !accepter || !requester->is_object() || !accepter->is_object()) return std::nullopt;
  const Json* far = nullptr;
  if (text_of(*requester, "vpcId") == vpc_id) far = accepter;
  else if (text_of(*accepter, "vpcId") == vpc_id) far = requester;
  if (!far) return std::nullopt;
  PeerVpc out;
  out.connection_id = text_of(connection, "vpcPeeringConnectionId").value_or("");
  out.cidr_blocks = blocks(*far, "cidrBlockSet", "cidrBlock");
  if (out.cidr_blocks.empty()) {
    if (auto own = text_of(*far, "cidrBlock")) out.cidr_blocks.push_back(*own);
  }
  out.owner = text_of(*far, "ownerId");
  out.vpc_id = text_of(*far, "vpcId");
  return out;
}

std::vector<std::string> vpc_cidr_blocks(const Json& vpc) {
  std::vector<std::string> out = blocks(vpc, "cidrBlockAssociationSet", "cidrBlock");
  if (out.empty()) {
    if (auto own = text_of(vpc, "cidrBlock")) out.push_back(*own);
  }
  for (auto& v6 : blocks(vpc, "ipv6CidrBlockAssociationSet", "ipv6CidrBlock")) out.push_back(std::move(v6));
  return out;
}

std::optional<std::string> vpc_name(const Json& vpc) {
  for (const Json* tag : list_of(vpc, "tagSet")) {
    if (text_of(*tag, "key") == "Name") return text_of(*tag, "value");
  }
  return std::nullopt;
}

}  // namespace calderix
