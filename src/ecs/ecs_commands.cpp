#include "ecs/ecs_commands.hpp"

#include <algorithm>
#include <chrono>

#include "aws/protocol/protocol.hpp"
#include "core/errors.hpp"
#include "core/text/time_text.hpp"
#include "core/text/white_space.hpp"
#include "ecs/ecs_fields.hpp"
#include "ecs/ecs_records.hpp"
#include "ecs/ecs_task_definitions.hpp"
#include "ecs/ecs_tasks.hpp"
#include "ecs/ecs_texts.hpp"

namespace calderix::ecs {

namespace {

constexpr std::size_t kClustersPerDescribe = 100;
constexpr std::size_t kServicesPerDescribe = 10;
constexpr std::size_t kTasksPerDescribe = 100;
constexpr int kListPage = 100;

// One AWS client whose failed calls become ECS sentences.
struct Client {
  aws::ServiceClient client;
  std::string region;  // as resolved

  Task<Json> call(std::string_view operation, Json params, std::string_view action, aws::CallOptions options = {}) const {
    std::exception_ptr failure;
    try {
      co_return co_await client.call(operation, std::move(params), std::move(options));
    } catch (...) {
      failure = std::current_exception();
    }
    throw UserError(ecs_failure_text(action, failure));
  }

  // The successful answer as received, unparsed; a failure as for call.
  Task<aws::RestResponse> call_raw(std::string_view operation, Json params, std::string_view action) const {
    std::exception_ptr failure;
    try {
      co_return co_await client.call_raw(operation, std::move(params));
    } catch (...) {
      failure = std::current_exception();
    }
    throw UserError(ecs_failure_text(action, failure));
  }
};

Task<Client> ecs(std::string profile, std::string region, aws::ConfigLoader base) {
  auto access = co_await aws::ecs_client(std::move(profile), std::move(region), std::move(base));
  co_return Client{std::move(access.first), std::move(access.second)};
}

// A client of another service on the profile's configuration, for this one call.
Task<Client> profile_client(const aws::ServiceInfo& service, std::string profile, std::string region,
                            aws::ConfigLoader base) {
  auto loaded = co_await aws::load_profile_sdk_config(std::string(trim_whitespace(profile)),
                                                      std::string(trim_whitespace(region)), std::move(base));
  co_return Client{aws::ServiceClient(std::move(loaded.config), service), loaded.region};
}

Json texts(std::vector<std::string>::const_iterator from, std::vector<std::string>::const_iterator to) {
  Json out = Json::array();
  for (auto it = from; it != to; ++it) out.push_back(*it);
  return out;
}

// Pages a List* operation into the gatherer.
Task<void> gather(const Client& c, std::string_view operation, Json params, ArnGatherer& gatherer,
                  std::string_view action) {
  params["maxResults"] = kListPage;
  for (;;) {
    Json page = co_await c.call(operation, params, action);
    if (!gatherer.add_page(page)) co_return;
    params["nextToken"] = *gatherer.token();
  }
}

// Describes the ARNs in runs of `batch`, one call after another, converting each answer entry.
Task<std::vector<Json>> describe_in_runs(const Client& c, std::string_view operation, Json base_params,
                                         std::string_view list_key, std::string_view answer_key,
                                         const std::vector<std::string>& arns, std::size_t batch,
                                         Json (*convert)(const Json&), std::string_view action) {
  std::vector<Json> out;
  for (std::size_t at = 0; at < arns.size(); at += batch) {
    Json params = base_params;
    const auto end = arns.begin() + static_cast<std::ptrdiff_t>(std::min(arns.size(), at + batch));
    params[std::string(list_key)] = texts(arns.begin() + static_cast<std::ptrdiff_t>(at), end);
    Json answer = co_await c.call(operation, std::move(params), action);
    for (const Json* e : items(answer, answer_key)) out.push_back(convert(*e));
  }
  co_return out;
}

Json describe_definition_params(const std::string& reference) {
  Json params = Json::object();
  params["taskDefinition"] = reference;
  return params;
}

}  // namespace

Task<Json> list_ecs_clusters(std::string profile, std::string region, aws::ConfigLoader base) {
  const Client c = co_await ecs(std::move(profile), std::move(region), std::move(base));
  ArnGatherer gatherer(kMaxListed, "clusterArns");
  co_await gather(c, "ListClusters", Json::object(), gatherer, "list ECS clusters");
  Json params = Json::object();
  params["include"] = Json::array({"SETTINGS"});
  auto clusters = co_await describe_in_runs(c, "DescribeClusters", std::move(params), "clusters", "clusters",
                                            gatherer.arns(), kClustersPerDescribe, &cluster_summary,
                                            "describe ECS clusters");
  sort_by_folded_name(clusters);
  Json out = Json::object();
  out["region"] = c.region;
  out["clusters"] = Json(std::move(clusters));
  out["truncated"] = gatherer.truncated();
  co_return out;
}

Task<Json> list_ecs_services(std::string profile, std::string region, std::string cluster, aws::ConfigLoader base) {
  const std::string cluster_ref = parse_ecs_name(cluster, "cluster");
  const Client c = co_await ecs(std::move(profile), std::move(region), std::move(base));
  ArnGatherer gatherer(kMaxListed, "serviceArns");
  Json params = Json::object();
  params["cluster"] = cluster_ref;
  co_await gather(c, "ListServices", params, gatherer, "list ECS services");
  auto services = co_await describe_in_runs(c, "DescribeServices", std::move(params), "services", "services",
                                            gatherer.arns(), kServicesPerDescribe, &service_summary,
                                            "describe ECS services");
  sort_by_folded_name(services);
  Json out = Json::object();
  out["services"] = Json(std::move(services));
  out["truncated"] = gatherer.truncated();
  co_return out;
}

Task<Json> get_ecs_service(std::string profile, std::string region, std::string cluster, std::string service,
                           aws::ConfigLoader base) {
  const std::string cluster_ref = parse_ecs_name(cluster, "cluster");
  const std::string service_ref = parse_ecs_name(service, "service");
  const Client c = co_await ecs(std::move(profile), std::move(region), std::move(base));
  Json params = Json::object();
  params["cluster"] = cluster_ref;
  params["services"] = Json::array({service_ref});
  Json answer = co_await c.call("DescribeServices", std::move(params), "describe the ECS service");
  const auto services = items(answer, "services");
  if (services.empty()) throw UserError("Service not found or no longer active.");
  co_return service_detail(*services.front());
}

Task<Json> update_ecs_service(std::string profile, std::string region, std::string cluster, std::string service,
                              std::optional<std::string> task_definition, aws::ConfigLoader base) {
  const std::string cluster_ref = parse_ecs_name(cluster, "cluster");
  const std::string service_ref = parse_ecs_name(service, "service");
  std::optional<std::string> definition;
  if (task_definition) definition = parse_task_definition_ref(*task_definition);
  const Client c = co_await ecs(std::move(profile), std::move(region), std::move(base));
  Json params = Json::object();
  params["cluster"] = cluster_ref;
  params["service"] = service_ref;
  if (definition) params["taskDefinition"] = *definition;
  params["forceNewDeployment"] = true;
  // A forced deployment that may have started is not started again: UpdateService takes no
  // idempotency token, and a second copy starts a second deployment.
  Json answer = co_await c.call("UpdateService", std::move(params), "start the deployment", {.effects = true});
  const Json* updated = member(answer, "service");
  if (!updated || !updated->is_object()) throw UserError("ECS did not return the service.");
  co_return service_update(*updated);
}

Task<Json> list_ecs_tasks(std::string profile, std::string region, TaskListRequest request, aws::ConfigLoader base) {
  const std::string cluster_ref = parse_ecs_name(request.cluster, "cluster");
  std::optional<std::string> service_name;
  if (request.service && !trim_whitespace(*request.service).empty()) {
    service_name = bare_name(parse_ecs_name(*request.service, "service"));
  }
  const auto& status = request.desired_status;
  if (status != "RUNNING" && status != "PENDING" && status != "STOPPED") {
    throw UserError("Choose RUNNING, PENDING, or STOPPED tasks.");
  }
  if (request.max_tasks < 1 || request.max_tasks > kMaxListed) throw UserError("Load between 1 and 500 tasks.");
  const Client c = co_await ecs(std::move(profile), std::move(region), std::move(base));
  ArnGatherer gatherer(request.max_tasks, "taskArns");
  Json params = Json::object();
  params["cluster"] = cluster_ref;
  if (service_name) params["serviceName"] = *service_name;
  params["desiredStatus"] = status;
  co_await gather(c, "ListTasks", std::move(params), gatherer, "list ECS tasks");
  Json describe = Json::object();
  describe["cluster"] = cluster_ref;
  auto tasks = co_await describe_in_runs(c, "DescribeTasks", std::move(describe), "tasks", "tasks", gatherer.arns(),
                                         kTasksPerDescribe, &task_entry, "describe ECS tasks");
  sort_newest_first(tasks);
  Json out = Json::object();
  out["tasks"] = Json(std::move(tasks));
  out["truncated"] = gatherer.truncated();
  co_return out;
}

Task<Json> list_ecs_task_definition_revisions(std::string profile, std::string region, std::string family,
                                              aws::ConfigLoader base) {
  const std::string checked = parse_family(family);
  const Client c = co_await ecs(std::move(profile), std::move(region), std::move(base));
  Json params = Json::object();
  params["familyPrefix"] = checked;
  params["sort"] = "DESC";
  params["maxResults"] = kMaxRevisions;
  Json answer = co_await c.call("ListTaskDefinitions", std::move(params), "list task definition revisions");
  co_return family_revisions(answer, checked);
}

Task<Json> get_ecs_task_definition(std::string profile, std::string region, std::string task_definition,
                                   aws::ConfigLoader base) {
  const std::string reference = parse_task_definition_ref(task_definition);
  const Client c = co_await ecs(std::move(profile), std::move(region), std::move(base));
  Json answer = co_await c.call("DescribeTaskDefinition", describe_definition_params(reference),
                                "describe the task definition");
  const Json* definition = member(answer, "taskDefinition");
  if (!definition || !definition->is_object()) throw UserError("Task definition not found.");
  co_return task_definition_detail(*definition);
}

Task<Json> get_ecs_task_definition_document(std::string profile, std::string region, std::string task_definition,
                                            aws::ConfigLoader base) {
  const std::string reference = parse_task_definition_ref(task_definition);
  const Client c = co_await ecs(std::move(profile), std::move(region), std::move(base));
  Json params = describe_definition_params(reference);
  params["include"] = Json::array({"TAGS"});
  // The answer is the body as our strict reader reads it: every field ECS sent, unknown ones
  // included, numbers of their own kind, nesting at most 128. A body it cannot read is no
  // failure of the call but of reading the definition.
  const aws::RestResponse raw =
      co_await c.call_raw("DescribeTaskDefinition", std::move(params), "describe the task definition");
  Json answer;
  try {
    answer = aws::read_json_answer(raw.body, raw.status);
  } catch (const std::exception&) {
    throw UserError("Could not read the task definition.");
  }
  Json document = registrable_document(answer);
  const Json& definition = answer["taskDefinition"];
  Json out = Json::object();
  out["arn"] = text_or(definition, "taskDefinitionArn", "");
  out["family"] = text_or(definition, "family", "");
  out["revision"] = int32(definition, "revision").value_or(0);
  out["document"] = std::move(document);
  co_return out;
}

Task<Json> register_ecs_task_definition(std::string profile, std::string region, Json document,
                                        aws::ConfigLoader base) {
  CheckedDocument checked = check_task_definition_document(document);
  const Client c = co_await ecs(std::move(profile), std::move(region), std::move(base));
  // The JSON protocol sends the parameters compactly in their own key order: the request body is
  // exactly checked.encoding, signed with its own length. A register is never retried.
  aws::CallOptions once;
  once.max_attempts = 1;
  once.effects = true;
  Json answer = co_await c.call("RegisterTaskDefinition", std::move(checked.document), "register the task definition",
                                std::move(once));
  const Json* definition = member(answer, "taskDefinition");
  if (!definition || !definition->is_object()) throw UserError("ECS did not return the new revision.");
  Json out = Json::object();
  out["arn"] = text_or(*definition, "taskDefinitionArn", "");
  out["family"] = text_or(*definition, "family", "");
  out["revision"] = int32(*definition, "revision").value_or(0);
  co_return out;
}

Task<Json> get_ecs_container_logs(std::string profile, std::string region, LogPageRequest request,
                                  aws::ConfigLoader base) {
  Json params = log_events_params(request);
  const Client c = co_await profile_client(aws::services::logs, std::move(profile), std::move(region), std::move(base));
  Json answer = co_await c.call("GetLogEvents", std::move(params), "read container logs");
  co_return log_events_page(request, answer);
}

Task<Json> get_ecs_service_metrics(std::string profile, std::string region, std::string cluster, std::string service,
                                   std::uint32_t hours, const Clock& clock, aws::ConfigLoader base) {
  const std::string cluster_name = bare_name(parse_ecs_name(cluster, "cluster"));
  const std::string service_name = bare_name(parse_ecs_name(service, "service"));
  if (hours < 1 || hours > 72) throw UserError("Choose a metric range between 1 and 72 hours.");
  const Client c =
      co_await profile_client(aws::services::cloudwatch, std::move(profile), std::move(region), std::move(base));
  const auto now = std::chrono::floor<std::chrono::seconds>(clock.wall_now().time_since_epoch()).count();
  if (now < 0) throw UserError("System clock is before 1970.");
  const MetricRange range = metric_range(now, hours);
  Json params = Json::object();
  params["MetricDataQueries"] = service_metric_queries(cluster_name, service_name, range.period);
  params["StartTime"] = format_iso8601(std::chrono::system_clock::time_point(std::chrono::seconds(range.start)));
  params["EndTime"] = format_iso8601(std::chrono::system_clock::time_point(std::chrono::seconds(range.end)));
  params["ScanBy"] = "TimestampAscending";
  Json answer = co_await c.call("GetMetricData", std::move(params), "read ECS service metrics");
  co_return service_metrics(range, answer);
}

}  // namespace calderix::ecs
