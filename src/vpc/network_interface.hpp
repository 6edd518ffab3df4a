// One network interface as the interface inventory reports it, and what kind of resource stands
// behind an interface, from the facts EC2 gives of it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json/json.hpp"

namespace calderix::vpc {

struct NetworkInterfaceSummary {
  std::string id;
  std::string interface_type;
  std::string description;
  std::optional<std::string> requester_id;
  bool requester_managed = false;
  std::optional<std::string> instance_id;
  std::optional<std::string> subnet_id;
  std::optional<std::string> availability_zone;
  std::string status;
  std::vector<std::string> private_ips;
  std::vector<std::string> public_ips;
  std::vector<std::string> security_groups;
  std::optional<std::string> name;
  std::string resource_kind;
  std::string resource_label;
};

// (kind, label): the kind one of "nat-gateway", "load-balancer", "lambda", "vpc-endpoint",
// "ecs-task", "rds", "elasticache", "efs", "transit-gateway", "eks-node", "ec2", "other".
std::pair<std::string, std::string> classify_network_interface(std::string_view type, std::string_view description,
                                                               const std::optional<std::string>& requester_id,
                                                               const std::optional<std::string>& instance_id);

// One entry of a DescribeNetworkInterfaces answer; none for an interface without an id.
std::optional<NetworkInterfaceSummary> interface_summary(const Json& nic);

// The record with its keys in order, absent values as null.
Json interface_json(const NetworkInterfaceSummary& s);

}  // namespace calderix::vpc
