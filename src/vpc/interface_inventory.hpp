// The interface inventory of one VPC: every network interface EC2 lists in it, the interfaces
// of recently stopped ECS tasks that used its subnets (flow records keep naming their addresses
// after the interfaces are gone) and the VPCs peered with it.
#pragma once

#include <string>
#include <vector>

#include "aws/client.hpp"
#include "aws/loaders.hpp"
#include "core/json/json.hpp"
#include "core/runtime.hpp"
#include "vpc/address_context.hpp"
#include "vpc/network_interface.hpp"

namespace calderix::vpc {

// "vpc-" and hex digits, 12 to 36 bytes, exactly as received.
bool is_vpc_id(std::string_view id);

// The label of a stopped task: "ECS {service} (stopped task)" or "ECS task {family:revision} (stopped)".
std::string stopped_task_label(const Json& task);

// One record for each network attachment of the stopped tasks, in task and attachment order.
std::vector<NetworkInterfaceSummary> stopped_task_records(const std::vector<Json>& tasks);

// The task descriptions of the stopped tasks on the first ListTasks page of a cluster; empty on
// any failure.
Task<std::vector<Json>> describe_stopped_tasks(const aws::ServiceClient& ecs, std::string cluster_arn);

// The records of every cluster's stopped tasks (the first 100 clusters), in cluster order.
Task<std::vector<NetworkInterfaceSummary>> stopped_task_interfaces(aws::SdkConfig config);

// Adds the stopped-task records whose id is not listed, whose subnet is a listed interface's,
// without the addresses a listed interface holds; then sorts by kind, label and id.
void merge_stopped_task_records(std::vector<NetworkInterfaceSummary>& listed,
                                std::vector<NetworkInterfaceSummary> stopped);

// {interfaces, peers}
Task<Json> list_vpc_network_interfaces(std::string profile, std::string region, std::string vpc_id,
                                       AccountIndex& accounts, aws::ConfigLoader base = aws::new_config_loader());

}  // namespace calderix::vpc
