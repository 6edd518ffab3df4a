// Conversions of the instance detail's further lookups: network interfaces, EBS volumes and
// security groups with their rules, each into the record the page shows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.hpp"

namespace calderix::ec2 {

// {id, name} of one group of an interface's groupSet; none without groupId.
std::optional<Json> group_ref_entry(const Json& group);

// One network interface of the instance; none without networkInterfaceId.
std::optional<Json> network_interface_entry(const Json& nic);

// One EBS block-device mapping joined with its volume (the first of `volumes` with the same
// id); none for a mapping without an EBS volume id.
std::optional<Json> volume_entry(const Json& mapping, const std::vector<const Json*>& volumes,
                                 const std::optional<std::string>& root_device_name);

// The protocol and port texts of one IP permission.
std::string protocol_text(const std::optional<std::string>& ip_protocol);
std::string port_text(const std::optional<std::string>& ip_protocol, std::optional<std::int32_t> from_port,
                      std::optional<std::int32_t> to_port);

// Appends the rule rows of each permission, in order.
void permission_rules(std::string_view direction, const std::vector<const Json*>& permissions, Json& rules);

// One group of DescribeSecurityGroups with its inbound then outbound rules; none without groupId.
std::optional<Json> security_group_entry(const Json& group);
Json security_group_entries(const std::vector<const Json*>& groups);

}  // namespace calderix::ec2
