// The ECS commands as the pages call them: each reads its arguments record and runs the command
// of ecs_commands.hpp.
#include "dispatch/module.hpp"
#include "ecs/ecs_commands.hpp"

namespace calderix::ecs {
namespace {

using dispatch::CommandContext;

// The argument structs are plain holders: a record is read into one, a wrapper below passes its
// fields on, and nothing in them checks a value.
struct RegionArgs {
  std::string profile;
  std::string region;
};

struct ClusterArgs {
  std::string profile;
  std::string region;
  std::string cluster;
};

struct ServiceArgs {
  std::string profile;
  std::string region;
  std::string cluster;
  std::string service;
};

// An unset task_definition stays unset all the way to update_ecs_service, so the command itself
// can tell "none given" from a given text.
struct UpdateArgs {
  std::string profile;
  std::string region;
  std::string cluster;
  std::string service;
  std::optional<std::string> task_definition;
};

// Without a service the request covers no particular one. max_tasks is unsigned, but zero and
// large numbers still get through here, so a limit belongs in the command.
struct TasksArgs {
  std::string profile;
  std::string region;
  std::string cluster;
  std::optional<std::string> service;
  std::string desired_status;
  std::uint32_t max_tasks = 0;
};

struct FamilyArgs {
  std::string profile;
  std::string region;
  std::string family;
};

struct DefinitionArgs {
  std::string profile;
  std::string region;
  std::string task_definition;
};

// The document stays raw JSON, so its shape is not looked at in this file.
struct RegisterArgs {
  std::string profile;
  std::string region;
  Json document;
};

// limit is signed, so zero and negative numbers can be held until log_events_params turns them
// down. The times are epoch milliseconds, the unit GetLogEvents takes, and are passed on unscaled.
struct LogsArgs {
  std::string profile;
  std::string region;
  std::string log_group;
  std::string log_stream;
  std::int32_t limit = 0;
  std::optional<std::int64_t> start_time;
  std::optional<std::int64_t> end_time;
  std::optional<std::string> next_token;
  std::optional<bool> start_from_head;
};

// hours goes on as it came; metric_range counts on a value that has been checked before it gets
// there.
struct MetricsArgs {
  std::string profile;
  std::string region;
  std::string cluster;
  std::string service;
  std::uint32_t hours = 0;
};

}  // namespace
}  // namespace calderix::ecs

// The quoted names are the keys in the arguments record and the member pointers say where each
// value goes. Renaming a member leaves the pages alone; changing a quoted key breaks callers that
// send the old one. The records stand at global scope, hence the full type names.
CALDERIX_RECORD(calderix::ecs::RegionArgs, "RegionArgs", false, required("profile", &A::profile),
                required("region", &A::region));

CALDERIX_RECORD(calderix::ecs::ClusterArgs, "ClusterArgs", false, required("profile", &A::profile),
                required("region", &A::region), required("cluster", &A::cluster));

CALDERIX_RECORD(calderix::ecs::ServiceArgs, "ServiceArgs", false, required("profile", &A::profile),
                required("region", &A::region), required("cluster", &A::cluster), required("service", &A::service));

CALDERIX_RECORD(calderix::ecs::UpdateArgs, "UpdateArgs", false, required("profile", &A::profile),
                required("region", &A::region), required("cluster", &A::cluster), required("service", &A::service),
                optional("taskDefinition", &A::task_definition));

// Only the service may be left out here; the key order does not follow from that, since the
// binding goes by name.
CALDERIX_RECORD(calderix::ecs::TasksArgs, "TasksArgs", false, required("profile", &A::profile),
                required("region", &A::region), required("cluster", &A::cluster), optional("service", &A::service),
                required("desiredStatus", &A::desired_status), required("maxTasks", &A::max_tasks));

CALDERIX_RECORD(calderix::ecs::FamilyArgs, "FamilyArgs", false, required("profile", &A::profile),
                required("region", &A::region), required("family", &A::family));

CALDERIX_RECORD(calderix::ecs::DefinitionArgs, "DefinitionArgs", false, required("profile", &A::profile),
                required("region", &A::region), required("taskDefinition", &A::task_definition));

CALDERIX_RECORD(calderix::ecs::RegisterArgs, "RegisterArgs", false, required("profile", &A::profile),
                required("region", &A::region), required("document", &A::document));

// The four optional keys match the four std::optional members, so an absent key stays distinct
// from a zero time or a false flag.
CALDERIX_RECORD(calderix::ecs::LogsArgs, "LogsArgs", false, required("profile", &A::profile),
                required("region", &A::region), required("logGroup", &A::log_group),
                required("logStream", &A::log_stream), required("limit", &A::limit),
                optional("startTime", &A::start_time), optional("endTime", &A::end_time),
                optional("nextToken", &A::next_token), optional("startFromHead", &A::start_from_head));

CALDERIX_RECORD(calderix::ecs::MetricsArgs, "MetricsArgs", false, required("profile", &A::profile),
                required("region", &A::region), required("cluster", &A::cluster), required("service", &A::service),
                required("hours", &A::hours));

namespace calderix::ecs {
namespace {

// The wrappers share one signature, arguments and context, and leave the context unnamed because
// they don't use it. They are plain functions, not coroutines: they hand on the task the command
// returns.
Task<Json> clusters(const RegionArgs& a, CommandContext&) { return list_ecs_clusters(a.profile, a.region); }

Task<Json> services(const ClusterArgs& a, CommandContext&) { return list_ecs_services(a.profile, a.region, a.cluster); }

Task<Json> service(const ServiceArgs& a, CommandContext&) {
  return get_ecs_service(a.profile, a.region, a.cluster, a.service);
}

Task<Json> update(const UpdateArgs& a, CommandContext&) {
  return update_ecs_service(a.profile, a.region, a.cluster, a.service, a.task_definition);
}

// TaskListRequest is filled by position. The cluster and the desired status are both strings, so
// swapping them would still compile.
Task<Json> tasks(const TasksArgs& a, CommandContext&) {
  return list_ecs_tasks(a.profile, a.region, TaskListRequest{a.cluster, a.service, a.desired_status, a.max_tasks});
}

Task<Json> revisions(const FamilyArgs& a, CommandContext&) {
  return list_ecs_task_definition_revisions(a.profile, a.region, a.family);
}

Task<Json> definition(const DefinitionArgs& a, CommandContext&) {
  return get_ecs_task_definition(a.profile, a.region, a.task_definition);
}

// Takes the same arguments as definition; only the command it runs differs.
Task<Json> document(const DefinitionArgs& a, CommandContext&) {
  return get_ecs_task_definition_document(a.profile, a.region, a.task_definition);
}

Task<Json> register_definition(const RegisterArgs& a, CommandContext&) {
  return register_ecs_task_definition(a.profile, a.region, a.document);
}

// LogPageRequest is also filled by position: group and stream, and start and end, have equal
// types, so a swap would go unnoticed by the compiler. An absent startFromHead becomes false,
// which makes GetLogEvents begin with the latest events.
Task<Json> logs(const LogsArgs& a, CommandContext&) {
  LogPageRequest request{a.log_group,  a.log_stream, a.limit, a.start_time, a.end_time,
                         a.next_token, a.start_from_head.value_or(false)};
  return get_ecs_container_logs(a.profile, a.region, std::move(request));
}

Task<Json> metrics(const MetricsArgs& a, CommandContext&) {
  return get_ecs_service_metrics(a.profile, a.region, a.cluster, a.service, a.hours);
}

}  // namespace

// Ties the command names to their wrappers, which have internal linkage and are reached from
// outside through these pointers. A new command needs an argument struct, its CALDERIX_RECORD, a
// wrapper and a line here.
void register_module(dispatch::Module& module) {
  module.add("list_ecs_clusters", &clusters);
  module.add("list_ecs_services", &services);
  module.add("get_ecs_service", &service);
  module.add("update_ecs_service", &update);
  module.add("list_ecs_tasks", &tasks);
  module.add("list_ecs_task_definition_revisions", &revisions);
  module.add("get_ecs_task_definition", &definition);
  module.add("get_ecs_task_definition_document", &document);
  module.add("register_ecs_task_definition", &register_definition);
  module.add("get_ecs_container_logs", &logs);
  module.add("get_ecs_service_metrics", &metrics);
}

}  // namespace calderix::ecs
