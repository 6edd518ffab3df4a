/*
 * Builds the task list's records from the tasks ECS describes, and orders them. For each task the
 * attachments are flattened first, because the task's address is looked up in that flattened form
 * before it is stored in the record. Containers are read separately, with their port bindings
 * turned into short texts. The sort works on finished records and relies on the time keys that
 * task_entry writes, so it must run after it.
 */
#include "ecs/ecs_tasks.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "ecs/ecs_fields.hpp"

namespace calderix::ecs {

namespace {

// Interfaces without an IPv4 address are passed over, so a later one can still supply it.
std::optional<std::string> first_interface_ip(const Json& container) {
  for (const Json* eni : items(container, "networkInterfaces")) {
    if (auto ip = text(*eni, "privateIpv4Address")) return ip;
  }
  return std::nullopt;
}

// The task's address: its attachments' privateIPv4Address detail, else a container's interface.
Json task_private_ip(const Json& attachments, const Json& task) {
  // Takes the result of task_attachments, not the raw answer: [] on a const object requires the
  // key to exist, and only the flattened entries are sure to have "details", with a name and a
  // value in each.
  for (const Json& a : attachments) {
    for (const Json& d : a["details"]) {
      // The spelling differs by source: the attachment detail is "privateIPv4Address", the
      // container interface field "privateIpv4Address".
      if (d["name"] == "privateIPv4Address") return d["value"];
    }
  }
  for (const Json* c : items(task, "containers")) {
    if (auto ip = first_interface_ip(*c)) return *ip;
  }
  return nullptr;
}

}  // namespace

// Both ports are shown only when they differ: host 32768 and container 80 give both, while 80 and
// 80, or a missing host port, give "80/tcp". A port range is used only when there is no single
// container port.
std::string port_binding_text(const Json& binding) {
  const std::string protocol = text_or(binding, "protocol", "tcp");
  const auto container_port = int32(binding, "containerPort");
  const auto host_port = int32(binding, "hostPort");
  if (container_port && host_port && *container_port != *host_port) {
    return fmt::format("{}\u2192{}/{}", *host_port, *container_port, protocol);
  }
  if (container_port) return fmt::format("{}/{}", *container_port, protocol);
  if (auto range = text(binding, "containerPortRange")) return fmt::format("{}/{}", *range, protocol);
  return protocol;
}

// Each record has the same keys, with null for what the task does not report, such as the exit
// code of a container still running.
Json task_containers(const Json& task) {
  Json out = Json::array();
  for (const Json* c : items(task, "containers")) {
    Json e = Json::object();
    e["name"] = text_or(*c, "name", "");
    e["image"] = or_null(text(*c, "image"));
    e["imageDigest"] = or_null(text(*c, "imageDigest"));
    e["lastStatus"] = or_null(text(*c, "lastStatus"));
    e["exitCode"] = or_null(int32(*c, "exitCode"));
    e["reason"] = or_null(text(*c, "reason"));
    e["healthStatus"] = or_null(text(*c, "healthStatus"));
    e["cpu"] = or_null(text(*c, "cpu"));
    e["memory"] = or_null(text(*c, "memory"));
    e["privateIp"] = or_null(first_interface_ip(*c));
    Json ports = Json::array();
    for (const Json* b : items(*c, "networkBindings")) ports.push_back(port_binding_text(*b));
    e["ports"] = std::move(ports);
    out.push_back(std::move(e));
  }
  return out;
}

Json task_attachments(const Json& task) {
  Json out = Json::array();
  for (const Json* a : items(task, "attachments")) {
    Json e = Json::object();
    e["id"] = text_or(*a, "id", "");
    // Unlike the status, the kind is never null: it falls back to "Unknown".
    e["kind"] = text_or(*a, "type", "Unknown");
    e["status"] = or_null(text(*a, "status"));
    Json details = Json::array();
    for (const Json* d : items(*a, "details")) {
      auto name = text(*d, "name");
      auto value = text(*d, "value");
      // A detail missing its name or value is dropped. task_private_ip depends on this when it
      // reads both without testing.
      if (name && value) details.push_back(name_value(std::move(*name), std::move(*value)));
    }
    e["details"] = std::move(details);
    out.push_back(std::move(e));
  }
  return out;
}

Json task_entry(const Json& task) {
  const std::string arn = text_or(task, "taskArn", "");
  const auto definition = text(task, "taskDefinitionArn");
  // Built before the record because task_private_ip reads it. It is moved into the record near the
  // end, and must not be used after that.
  Json attachments = task_attachments(task);
  Json out = Json::object();
  out["arn"] = arn;
  out["id"] = bare_name(arn);
  out["lastStatus"] = or_null(text(task, "lastStatus"));
  out["desiredStatus"] = or_null(text(task, "desiredStatus"));
  out["healthStatus"] = or_null(text(task, "healthStatus"));
  out["createdAt"] = or_null(time_ms(task, "createdAt"));
  out["startedAt"] = or_null(time_ms(task, "startedAt"));
  out["stoppingAt"] = or_null(time_ms(task, "stoppingAt"));
  out["stoppedAt"] = or_null(time_ms(task, "stoppedAt"));
  out["stopCode"] = or_null(text(task, "stopCode"));
  out["stoppedReason"] = or_null(text(task, "stoppedReason"));
  out["availabilityZone"] = or_null(text(task, "availabilityZone"));
  out["privateIp"] = task_private_ip(attachments, task);
  out["taskDefinitionArn"] = or_null(definition);
  // The revision comes from the definition's ARN, so without an ARN it is null too.
  out["revision"] = definition ? or_null(revision_from_arn(*definition)) : Json(nullptr);
  out["cpu"] = or_null(text(task, "cpu"));
  out["memory"] = or_null(text(task, "memory"));
  out["launchType"] = or_null(text(task, "launchType"));
  out["capacityProvider"] = or_null(text(task, "capacityProviderName"));
  out["platformVersion"] = or_null(nonempty_text(task, "platformVersion"));
  out["group"] = or_null(text(task, "group"));
  out["startedBy"] = or_null(text(task, "startedBy"));
  out["containers"] = task_containers(task);
  out["attachments"] = std::move(attachments);
  return out;
}

// Each record must hold the three time keys, as an integer or null. A task stopped at 50 comes
// before a running one started at 90, because stoppedAt is compared first and a value beats null;
// startedAt counts only when stoppedAt is equal or null in both.
void sort_newest_first(std::vector<Json>& tasks) {
  // Descending on one time, a task with a value first; none means "equal" for the next key.
  auto order = [](const Json& a, const Json& b, const char* key) -> int {
    const Json& x = a[key];
    const Json& y = b[key];
    if (x.is_null() && y.is_null()) return 0;
    if (x.is_null()) return 1;
    if (y.is_null()) return -1;
    const auto l = x.get<std::int64_t>();
    const auto r = y.get<std::int64_t>();
    // Compared rather than subtracted: the difference of two 64-bit times may not fit the int
    // returned.
    return l == r ? 0 : (l > r ? -1 : 1);
  };
  std::stable_sort(tasks.begin(), tasks.end(), [&](const Json& a, const Json& b) {
    for (const char* key : {"stoppedAt", "startedAt", "createdAt"}) {
      // The first key that differs decides; a negative result puts a first.
      if (int c = order(a, b, key)) return c < 0;
    }
    // Equal on all three keys must give false both ways, as the sort requires. The two tasks then
    // keep their earlier order.
    return false;
  });
}

}  // namespace calderix::ecs
