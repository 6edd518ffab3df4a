// The ECS workspace's commands: clusters, services, a service's detail and deployments, tasks,
// task definitions (revisions, detail, documents and registration), container logs and service
// metrics. Each checks its arguments before any request and answers one JSON value; a failure
// throws UserError with the page's sentence.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "aws/loaders.hpp"
#include "core/clock.hpp"
#include "core/json/json.hpp"
#include "ecs/ecs_observe.hpp"

namespace calderix::ecs {

Task<Json> list_ecs_clusters(std::string profile, std::string region, aws::ConfigLoader base = aws::new_config_loader());

Task<Json> list_ecs_services(std::string profile, std::string region, std::string cluster,
                             aws::ConfigLoader base = aws::new_config_loader());

Task<Json> get_ecs_service(std::string profile, std::string region, std::string cluster, std::string service,
                           aws::ConfigLoader base = aws::new_config_loader());

Task<Json> update_ecs_service(std::string profile, std::string region, std::string cluster, std::string service,
                              std::optional<std::string> task_definition,
                              aws::ConfigLoader base = aws::new_config_loader());

struct TaskListRequest {
  std::string cluster;
  std::optional<std::string> service;
  std::string desired_status;
  std::uint32_t max_tasks = 0;
};

Task<Json> list_ecs_tasks(std::string profile, std::string region, TaskListRequest request,
                          aws::ConfigLoader base = aws::new_config_loader());

Task<Json> list_ecs_task_definition_revisions(std::string profile, std::string region, std::string family,
                                              aws::ConfigLoader base = aws::new_config_loader());

Task<Json> get_ecs_task_definition(std::string profile, std::string region, std::string task_definition,
                                   aws::ConfigLoader base = aws::new_config_loader());

Task<Json> get_ecs_task_definition_document(std::string profile, std::string region, std::string task_definition,
                                            aws::ConfigLoader base = aws::new_config_loader());

Task<Json> register_ecs_task_definition(std::string profile, std::string region, Json document,
                                        aws::ConfigLoader base = aws::new_config_loader());

Task<Json> get_ecs_container_logs(std::string profile, std::string region, LogPageRequest request,
                                  aws::ConfigLoader base = aws::new_config_loader());

Task<Json> get_ecs_service_metrics(std::string profile, std::string region, std::string cluster, std::string service,
                                   std::uint32_t hours, const Clock& clock = system_clock(),
                                   aws::ConfigLoader base = aws::new_config_loader());

}  // namespace calderix::ecs
