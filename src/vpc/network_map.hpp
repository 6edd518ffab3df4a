// The network map of an ECS service: whom its running tasks exchanged traffic with over a
// window, from the VPC's flow log, with the peers named by the VPC's interfaces, the AWS
// service ranges and the peerings, and the domains the tasks looked up from the VPC's Route 53
// Resolver query log.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "aws/client.hpp"
#include "aws/loaders.hpp"
#include "core/json/json.hpp"
#include "core/runtime.hpp"
#include "vpc/address_context.hpp"
#include "vpc/map_runner.hpp"

namespace calderix::vpc {

inline constexpr std::uint32_t kMapServiceTaskCap = 100;
inline constexpr std::uint32_t kMapClusterTaskCap = 1000;
inline constexpr std::size_t kMapPeerCap = 400;
inline constexpr std::size_t kPeerLookupChunk = 200;

struct TaskInterface {
  std::string interface_id;
  std::string address;
  std::optional<std::string> service;
};

// ListTasks pages of running tasks until the cap; a failure throws its "list tasks" sentence.
Task<std::vector<std::string>> list_running_task_arns(const aws::ServiceClient& ecs, std::string cluster,
                                                      std::optional<std::string> service, std::size_t cap);
// DescribeTasks in batches of 100; a failure throws its "describe tasks" sentence.
Task<std::vector<Json>> describe_tasks_batched(const aws::ServiceClient& ecs, std::string cluster,
                                               std::vector<std::string> arns);
std::vector<TaskInterface> collect_task_interfaces(const std::vector<Json>& tasks);

// The CloudWatch Logs group of the VPC's Resolver query log.
Task<ResolverLogState> find_resolver_query_log_group(const aws::ServiceClient& resolver, std::string vpc_id);
// The log group named by a destination ARN, when it names one.
std::optional<std::string> resolver_log_group(std::string_view destination_arn);

// The interfaces of the map's VPC that hold the private peer addresses, with the ECS service of
// those that belong to the cluster's running tasks. Without a VPC nothing is asked.
Task<InterfaceMap> lookup_peer_interfaces(const aws::ServiceClient& ec2, const std::vector<std::string>& addresses,
                                          const std::unordered_map<std::string, std::string>& service_index,
                                          const std::optional<std::string>& vpc_id);

struct MapRequest {
  std::string cluster;
  std::string service;
  std::uint32_t range_minutes = 0;
};

Task<Json> get_ecs_network_map(std::string profile, std::string region, MapRequest request, AccountIndex& accounts,
                               NetworkQueryTimers timers = {}, aws::ConfigLoader base = aws::new_config_loader());

}  // namespace calderix::vpc
