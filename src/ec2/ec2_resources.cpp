/*
 * Reshapes network interfaces, EBS mappings and security groups from EC2 answers into flat JSON
 * records. Each entry function returns none when the identifying element is absent, and the loops
 * here then skip that entry. Other missing values become null, so a record keeps the same keys
 * whatever EC2 sent. For a security group, permission_rules expands each permission into one row
 * per peer, with protocol_text and port_text supplying the wording that those rows share.
 */
#include "ec2/ec2_resources.hpp"

#include <fmt/format.h>

#include "ec2/ec2_fields.hpp"

namespace calderix::ec2 {

std::optional<Json> group_ref_entry(const Json& group) {
  auto id = text(group, "groupId");
  if (!id) return std::nullopt;
  Json j = Json::object();
  j["id"] = *id;
  j["name"] = or_null(nonempty_text(group, "groupName"));
  return j;
}

std::optional<Json> network_interface_entry(const Json& nic) {
  auto id = text(nic, "networkInterfaceId");
  if (!id) return std::nullopt;
  const Json* attachment = child(nic, "attachment");
  const Json* association = child(nic, "association");
  Json secondary = Json::array();
  for (const Json* entry : items(nic, "privateIpAddressesSet")) {
    // Only an explicit true marks the primary address; an entry without the flag is listed as
    // secondary.
    if (boolean(*entry, "primary") == true) continue;
    if (auto ip = nonempty_text(*entry, "privateIpAddress")) secondary.push_back(*ip);
  }
  Json ipv6 = Json::array();
  for (const Json* entry : items(nic, "ipv6AddressesSet")) {
    if (auto ip = nonempty_text(*entry, "ipv6Address")) ipv6.push_back(*ip);
  }
  Json groups = Json::array();
  for (const Json* g : items(nic, "groupSet")) {
    if (auto ref = group_ref_entry(*g)) groups.push_back(std::move(*ref));
  }
  Json j = Json::object();
  j["id"] = *id;
  j["description"] = or_null(nonempty_text(nic, "description"));
  j["interfaceType"] = or_null(nonempty_text(nic, "interfaceType"));
  // Read with text, so an empty status stays an empty string where the nonempty_text fields turn
  // to null.
  j["status"] = or_null(text(nic, "status"));
  // An interface without an attachment gets null here and for deleteOnTermination; publicIp and
  // publicDns depend on the association in the same way.
  j["deviceIndex"] = attachment ? or_null(int32(*attachment, "deviceIndex")) : Json(nullptr);
  j["subnetId"] = or_null(nonempty_text(nic, "subnetId"));
  j["vpcId"] = or_null(nonempty_text(nic, "vpcId"));
  j["macAddress"] = or_null(nonempty_text(nic, "macAddress"));
  j["privateIp"] = or_null(nonempty_text(nic, "privateIpAddress"));
  j["privateDns"] = or_null(nonempty_text(nic, "privateDnsName"));
  j["secondaryPrivateIps"] = std::move(secondary);
  j["publicIp"] = association ? or_null(nonempty_text(*association, "publicIp")) : Json(nullptr);
  j["publicDns"] = association ? or_null(nonempty_text(*association, "publicDnsName")) : Json(nullptr);
  j["ipv6Addresses"] = std::move(ipv6);
  j["sourceDestCheck"] = or_null(boolean(nic, "sourceDestCheck"));
  j["deleteOnTermination"] = attachment ? or_null(boolean(*attachment, "deleteOnTermination")) : Json(nullptr);
  j["securityGroups"] = std::move(groups);
  return j;
}

// Values come from two places: the mapping knows the device and the attachment, the volume knows
// size, type, encryption and state.
std::optional<Json> volume_entry(const Json& mapping, const std::vector<const Json*>& volumes,
                                 const std::optional<std::string>& root_device_name) {
  const Json* ebs = child(mapping, "ebs");
  if (!ebs) return std::nullopt;
  auto id = text(*ebs, "volumeId");
  if (!id) return std::nullopt;
  const Json* found = nullptr;
  for (const Json* v : volumes) {
    // A volume without an id reads as none and so can't equal the mapping's id.
    if (text(*v, "volumeId") == id) {
      found = v;
      break;
    }
  }
  // When no volume matches, reads from this empty object give none. The mapping is still listed,
  // with null in its volume fields.
  static const Json kNone = Json::object();
  const Json& vol = found ? *found : kNone;
  auto device = nonempty_text(mapping, "deviceName");
  // The unfiltered text is kept for the root test, while the shown device turns an empty name into
  // null. An absent name on either side makes root false.
  auto raw_device = text(mapping, "deviceName");
  Json j = Json::object();
  j["id"] = *id;
  j["device"] = or_null(device);
  j["sizeGib"] = or_null(int32(vol, "size"));
  j["volumeType"] = or_null(text(vol, "volumeType"));
  j["iops"] = or_null(int32(vol, "iops"));
  j["throughput"] = or_null(int32(vol, "throughput"));
  j["encrypted"] = or_null(boolean(vol, "encrypted"));
  j["kmsKeyId"] = or_null(nonempty_text(vol, "kmsKeyId"));
  j["state"] = or_null(text(vol, "status"));
  j["attachmentState"] = or_null(text(*ebs, "status"));
  j["deleteOnTermination"] = or_null(boolean(*ebs, "deleteOnTermination"));
  j["attachTime"] = or_null(time_ms(*ebs, "attachTime"));
  j["snapshotId"] = or_null(nonempty_text(vol, "snapshotId"));
  j["root"] = raw_device.has_value() && root_device_name.has_value() && *raw_device == *root_device_name;
  return j;
}

std::string protocol_text(const std::optional<std::string>& ip_protocol) {
  // An absent protocol is treated as "-1", which EC2 uses for all protocols; port_text does the
  // same, so both texts read "All".
  const std::string p = ip_protocol.value_or("-1");
  if (p == "-1") return "All";
  if (p == "6" || p == "tcp") return "TCP";
  if (p == "17" || p == "udp") return "UDP";
  if (p == "1" || p == "icmp") return "ICMP";
  if (p == "58" || p == "icmpv6") return "ICMPv6";
  // Other names are upper-cased in ASCII only: "esp" becomes "ESP", and a number such as "47"
  // stays as it is.
  std::string upper = p;
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

std::string port_text(const std::optional<std::string>& ip_protocol, std::optional<std::int32_t> from,
                      std::optional<std::int32_t> to) {
  const std::string p = ip_protocol.value_or("-1");
  if (p == "-1") return "All";
  // For ICMP, from holds the type and to the code, with -1 meaning all. Type 3 with code 4 gives
  // "type 3 code 4", and type 8 with code -1 gives "type 8". This must precede the port branch,
  // which would show type 0 with code 0 as plain "0".
  if (p == "1" || p == "icmp" || p == "58" || p == "icmpv6") {
    if (!from || *from == -1) return "All";
    if (to && *to != -1) return fmt::format("type {} code {}", *from, *to);
    return fmt::format("type {}", *from);
  }
  if (!from || *from == -1) return "All";
  // A range from zero covers every port when it ends at 65535, so it reads "All"; 0 to 1023 gives
  // "0-1023", and an end that is absent or 0 gives "0".
  if (*from == 0) {
    if (to == 65535) return "All";
    if (to && *to != 0) return fmt::format("0-{}", *to);
    return "0";
  }
  // 8000 to 8010 gives "8000-8010", while 443 to 443, or 443 without an end, gives "443".
  if (to && *to != *from) return fmt::format("{}-{}", *from, *to);
  return std::to_string(*from);
}

namespace {

// The description is taken from entry, the single range or group, so peers of one permission can
// each carry their own.
void push_rule(Json& rules, std::string_view direction, const std::string& protocol, const std::string& ports,
               const std::string& peer, std::string_view kind, const Json& entry) {
  Json r = Json::object();
  r["direction"] = direction;
  r["protocol"] = protocol;
  r["ports"] = ports;
  r["peer"] = peer;
  r["peerKind"] = kind;
  r["description"] = or_null(nonempty_text(entry, "description"));
  rules.push_back(std::move(r));
}

}  // namespace

// A permission with two IPv4 ranges and one group yields three rows with the same protocol and
// ports. Rows follow the order IPv4, IPv6, prefix lists, groups, and a permission without peers
// adds none.
void permission_rules(std::string_view direction, const std::vector<const Json*>& permissions, Json& rules) {
  for (const Json* perm : permissions) {
    const auto ip_protocol = text(*perm, "ipProtocol");
    const std::string protocol = protocol_text(ip_protocol);
    const std::string ports = port_text(ip_protocol, int32(*perm, "fromPort"), int32(*perm, "toPort"));
    for (const Json* r : items(*perm, "ipRanges")) {
      if (auto cidr = text(*r, "cidrIp")) push_rule(rules, direction, protocol, ports, *cidr, "cidr", *r);
    }
    for (const Json* r : items(*perm, "ipv6Ranges")) {
      if (auto cidr = text(*r, "cidrIpv6")) push_rule(rules, direction, protocol, ports, *cidr, "cidr", *r);
    }
    for (const Json* r : items(*perm, "prefixListIds")) {
      if (auto pl = text(*r, "prefixListId")) push_rule(rules, direction, protocol, ports, *pl, "prefixList", *r);
    }
    for (const Json* r : items(*perm, "groups")) {
      auto group_id = text(*r, "groupId");
      if (!group_id) continue;
      auto user_id = text(*r, "userId");
      // The account is put in front only when a userId is present and the group either comes
      // through a peering connection or has no name. With userId 1234 and groupId sg-1, no
      // groupName gives "1234/sg-1"; a groupName without peering gives "sg-1".
      const bool bare = !user_id || (!text(*r, "vpcPeeringConnectionId") && text(*r, "groupName"));
      const std::string peer = bare ? *group_id : fmt::format("{}/{}", *user_id, *group_id);
      push_rule(rules, direction, protocol, ports, peer, "securityGroup", *r);
    }
  }
}

std::optional<Json> security_group_entry(const Json& group) {
  auto id = text(group, "groupId");
  if (!id) return std::nullopt;
  Json rules = Json::array();
  // Both calls append to the same array, so this order puts inbound rows first.
  permission_rules("inbound", items(group, "ipPermissions"), rules);
  permission_rules("outbound", items(group, "ipPermissionsEgress"), rules);
  Json j = Json::object();
  j["id"] = *id;
  j["name"] = or_null(nonempty_text(group, "groupName"));
  j["description"] = or_null(nonempty_text(group, "groupDescription"));
  j["vpcId"] = or_null(nonempty_text(group, "vpcId"));
  j["arn"] = or_null(nonempty_text(group, "securityGroupArn"));
  j["rules"] = std::move(rules);
  return j;
}

Json security_group_entries(const std::vector<const Json*>& groups) {
  Json out = Json::array();
  for (const Json* g : groups) {
    if (auto e = security_group_entry(*g)) out.push_back(std::move(*e));
  }
  return out;
}

}  // namespace calderix::ec2
