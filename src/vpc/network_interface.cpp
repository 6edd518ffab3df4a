/*
 * Flattens one EC2 interface entry into a summary, derives the resource behind it from its type,
 * description, requester and instance, and writes the summary as JSON. interface_summary reads the
 * plain fields first and classifies last, since kind and label are built from them. The classifier
 * takes plain values, so the network map can also use it for peers without building a summary. Its
 * label helpers cut a name out of the free-text description.
 */
#include "vpc/network_interface.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/text/utf8.hpp"
#include "core/text/white_space.hpp"
#include "ec2/ec2_fields.hpp"

namespace calderix::vpc {

namespace {

// The last word of a description (after its last space), when it starts with the prefix.
std::string last_word_with(std::string_view description, std::string_view prefix) {
  // "Interface for NAT Gateway nat-0abc" with the prefix "nat-" gives "nat-0abc"; when the last
  // word starts otherwise the result is empty. A description without a space is itself the last
  // word.
  const auto space = description.rfind(' ');
  const std::string_view word = space == std::string_view::npos ? description : description.substr(space + 1);
  return word.size() >= prefix.size() && word.starts_with(prefix) ? std::string(word) : std::string();
}

std::string trimmed(std::string text) { return std::string(trim_whitespace(text)); }

// Without an id in the description the format leaves "NAT gateway " with a trailing space, which
// the trim removes; the endpoint and Lambda labels rely on the same trim.
std::string nat_label(std::string_view d) { return trimmed(fmt::format("NAT gateway {}", last_word_with(d, "nat-"))); }
std::string endpoint_label(std::string_view d) {
  return trimmed(fmt::format("VPC endpoint {}", last_word_with(d, "vpce-")));
}

std::string lambda_label(std::string_view d) {
  constexpr std::string_view kPrefix = "AWS Lambda VPC ENI-";
  std::string_view rest;
  if (d.starts_with(kPrefix)) {
    rest = d.substr(kPrefix.size());
    // Drops a suffix of a dash and 36 characters from the function name: "resize-" followed by 36
    // characters becomes "resize". The minimum of 38 leaves at least one character of the name.
    if (rest.size() >= 38 && d[d.size() - 37] == '-') rest.remove_suffix(37);
  }
  return trimmed(fmt::format("Lambda {}", rest));
}

std::string load_balancer_label(std::string_view d) {
  // Requires the "ELB " prefix that the classifier has tested. "ELB app/web/0123" gives "ALB web",
  // while "ELB web", which has no slash, gives "CLB web".
  const std::string_view e = d.substr(4);
  const auto slash = e.find('/');
  if (slash == std::string_view::npos) return fmt::format("CLB {}", e);
  const std::string_view p1 = e.substr(0, slash);
  std::string_view p2 = e.substr(slash + 1);
  if (auto second = p2.find('/'); second != std::string_view::npos) p2 = p2.substr(0, second);
  if (p1 == "app") return fmt::format("ALB {}", p2);
  if (p1 == "net") return fmt::format("NLB {}", p2);
  if (p1 == "gwy") return fmt::format("GWLB {}", p2);
  return fmt::format("Load balancer {}", e);
}

// The first `count` characters (Unicode scalar values) of a text, nothing appended; a byte that
// starts no valid sequence counts as one character.
std::string first_chars(std::string_view text, std::size_t count) {
  // The offset moves by whole sequences, so a shortened label does not end in the middle of a
  // multi-byte character.
  std::size_t at = 0;
  for (std::size_t n = 0; n < count && at < text.size(); ++n) {
    const std::size_t len = utf8_sequence(text, at);
    at += len == 0 ? 1 : len;
  }
  return std::string(text.substr(0, at));
}

std::string first_word(std::string_view text) {
  const auto space = text.find(' ');
  return std::string(space == std::string_view::npos ? text : text.substr(0, space));
}

}  // namespace

std::pair<std::string, std::string> classify_network_interface(std::string_view type, std::string_view d,
                                                               const std::optional<std::string>& requester_id,
                                                               const std::optional<std::string>& instance_id) {
  const std::string_view requester = requester_id ? std::string_view(*requester_id) : std::string_view();
  // The first matching test wins, so the order of these tests is part of the result: specific
  // owners come first, the instance tests near the end and the raw description last.
  if (type == "natGateway" || d.starts_with("Interface for NAT Gateway")) return {"nat-gateway", nat_label(d)};
  if (d.starts_with("ELB ")) return {"load-balancer", load_balancer_label(d)};
  if (type == "lambda" || d.starts_with("AWS Lambda VPC ENI")) return {"lambda", lambda_label(d)};
  if (type == "gateway_load_balancer_endpoint" || type == "vpc_endpoint" || d.starts_with("VPC Endpoint Interface")) {
    return {"vpc-endpoint", endpoint_label(d)};
  }
  // Stands before the instance tests, so a task's interface that also carries an instance id is
  // still reported as an ECS task.
  if (d.starts_with("arn:aws:ecs:") || requester.find("ecs") != std::string_view::npos) return {"ecs-task", "ECS task"};
  if (d == "RDSNetworkInterface" || requester == "amazon-rds") return {"rds", "RDS database"};
  // 12 here and 21 in the next test are the lengths of the prefixes just matched and must change
  // with them. "EFS mount target for fs-1 (x)" gives "EFS fs-1".
  if (d.starts_with("ElastiCache ")) return {"elasticache", fmt::format("ElastiCache {}", d.substr(12))};
  if (d.starts_with("EFS mount target for ")) return {"efs", fmt::format("EFS {}", first_word(d.substr(21)))};
  if (type == "transit_gateway") return {"transit-gateway", "Transit gateway attachment"};
  // Must precede the plain EC2 test, which would accept the same interface because both need only
  // an instance id besides the description.
  if (instance_id && d.starts_with("aws-K8S-")) return {"eks-node", fmt::format("EKS node {}", *instance_id)};
  if (instance_id) return {"ec2", fmt::format("EC2 {}", *instance_id)};
  if (!d.empty()) return {"other", first_chars(d, 60)};
  return {"other", "Unattached interface"};
}

std::optional<NetworkInterfaceSummary> interface_summary(const Json& nic) {
  auto id = ec2::text(nic, "networkInterfaceId");
  if (!id) return std::nullopt;
  NetworkInterfaceSummary s;
  s.id = *id;
  s.interface_type = ec2::text(nic, "interfaceType").value_or("interface");
  s.description = ec2::text(nic, "description").value_or("");
  s.requester_id = ec2::text(nic, "requesterId");
  s.requester_managed = ec2::boolean(nic, "requesterManaged").value_or(false);
  const Json* attachment = ec2::child(nic, "attachment");
  if (attachment) s.instance_id = ec2::text(*attachment, "instanceId");
  s.subnet_id = ec2::text(nic, "subnetId");
  s.availability_zone = ec2::text(nic, "availabilityZone");
  s.status = ec2::text(nic, "status").value_or("");
  const auto addresses = ec2::items(nic, "privateIpAddressesSet");
  for (const Json* a : addresses) {
    if (auto ip = ec2::text(*a, "privateIpAddress")) s.private_ips.push_back(*ip);
  }
  // The single address field is a fallback for an empty address set; reading both would list the
  // same address twice. IPv6 addresses are then appended to the same list.
  if (s.private_ips.empty()) {
    if (auto ip = ec2::text(nic, "privateIpAddress")) s.private_ips.push_back(*ip);
  }
  for (const Json* a : ec2::items(nic, "ipv6AddressesSet")) {
    if (auto ip = ec2::text(*a, "ipv6Address")) s.private_ips.push_back(*ip);
  }
  for (const Json* a : addresses) {
    const Json* association = ec2::child(*a, "association");
    if (!association) continue;
    if (auto ip = ec2::text(*association, "publicIp")) s.public_ips.push_back(*ip);
  }
  if (const Json* association = ec2::child(nic, "association")) {
    auto ip = ec2::text(*association, "publicIp");
    // The association of the interface itself can repeat a public address already taken from one
    // of its private addresses, so it is added only when new.
    if (ip && std::find(s.public_ips.begin(), s.public_ips.end(), *ip) == s.public_ips.end()) s.public_ips.push_back(*ip);
  }
  for (const Json* g : ec2::items(nic, "groupSet")) {
    // A group is shown by its name, else by its id; an entry with neither is left out.
    if (auto name = ec2::text(*g, "groupName")) s.security_groups.push_back(*name);
    else if (auto gid = ec2::text(*g, "groupId")) s.security_groups.push_back(*gid);
  }
  for (const Json* tag : ec2::items(nic, "tagSet")) {
    // The first "Name" tag ends the search, even if it has no value; the name then stays absent.
    if (ec2::text(*tag, "key") == "Name") {
      s.name = ec2::text(*tag, "value");
      break;
    }
  }
  // Must come after the type, description, requester and instance have been filled in above.
  auto [kind, label] = classify_network_interface(s.interface_type, s.description, s.requester_id, s.instance_id);
  s.resource_kind = std::move(kind);
  s.resource_label = std::move(label);
  return s;
}

Json interface_json(const NetworkInterfaceSummary& s) {
  // Starts from an explicit array so that an empty list is written as [] and not as null.
  auto list = [](const std::vector<std::string>& v) {
    Json a = Json::array();
    for (const auto& e : v) a.push_back(e);
    return a;
  };
  Json j = Json::object();
  j["id"] = s.id;
  j["interfaceType"] = s.interface_type;
  j["description"] = s.description;
  j["requesterId"] = ec2::or_null(s.requester_id);
  j["requesterManaged"] = s.requester_managed;
  j["instanceId"] = ec2::or_null(s.instance_id);
  j["subnetId"] = ec2::or_null(s.subnet_id);
  j["availabilityZone"] = ec2::or_null(s.availability_zone);
  j["status"] = s.status;
  j["privateIps"] = list(s.private_ips);
  j["publicIps"] = list(s.public_ips);
  j["securityGroups"] = list(s.security_groups);
  j["name"] = ec2::or_null(s.name);
  j["resourceKind"] = s.resource_kind;
  j["resourceLabel"] = s.resource_label;
  return j;
}

}  // namespace calderix::vpc
