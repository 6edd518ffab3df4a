/*
 * Reshapes ECS answers into the records of the cluster and service views and gathers listed ARNs
 * across pages. The record builders only read their input and tolerate gaps: a missing member
 * becomes null, 0, false, an empty text or list, or "UNKNOWN", depending on the field.
 * service_detail is the largest and reuses service_deployments and service_events, then orders and
 * caps the events itself. ArnGatherer alone keeps state: call add_page until it returns false,
 * then read the ARNs and whether the list was cut.
 */
#include "ecs/ecs_records.hpp"

#include <algorithm>

#include "ecs/ecs_fields.hpp"

namespace calderix::ecs {

namespace {

// The name AWS gave, else the ARN's last part.
std::string name_of(const Json& node, std::string_view name_key, std::string_view arn_key) {
  if (auto name = text(node, name_key)) return *name;
  // An ARN ending in "cluster/web" gives "web"; with neither name nor ARN the result is an empty
  // text.
  return bare_name(text_or(node, arn_key, ""));
}

// Keeps just the provider names in the strategy's order; an entry without a name is left out
// rather than shown as null.
Json capacity_providers(const Json& service) {
  Json out = Json::array();
  for (const Json* entry : items(service, "capacityProviderStrategy")) {
    if (auto name = text(*entry, "capacityProvider")) out.push_back(*name);
  }
  return out;
}

// The first deployment whose status is exactly "PRIMARY".
const Json* primary_deployment(const Json& service) {
  for (const Json* d : items(service, "deployments")) {
    // A deployment without a status compares unequal and is passed over. Callers must handle the
    // null pointer returned when none matches.
    if (text(*d, "status") == "PRIMARY") return d;
  }
  return nullptr;
}

// A count that is absent, fractional or beyond 32 bits is shown as 0, so the pages can rely on a
// number.
Json count(const Json& node, std::string_view key) { return int32(node, key).value_or(0); }

// Each entry yields a record with the same four keys, null where AWS gave nothing, as an entry may
// name a target group or a load balancer.
Json load_balancers(const Json& service) {
  Json out = Json::array();
  for (const Json* lb : items(service, "loadBalancers")) {
    Json e = Json::object();
    e["targetGroupArn"] = or_null(text(*lb, "targetGroupArn"));
    e["loadBalancerName"] = or_null(text(*lb, "loadBalancerName"));
    e["containerName"] = or_null(text(*lb, "containerName"));
    e["containerPort"] = or_null(int32(*lb, "containerPort"));
    out.push_back(std::move(e));
  }
  return out;
}

Json network(const Json& service) {
  const Json* config = member(service, "networkConfiguration");
  const Json* vpc = config ? member(*config, "awsvpcConfiguration") : nullptr;
  // Services without awsvpc settings have no network record at all: the result is null, not an
  // object with empty lists.
  if (!vpc || !vpc->is_object()) return nullptr;
  Json out = Json::object();
  out["subnets"] = text_list(*vpc, "subnets");
  out["securityGroups"] = text_list(*vpc, "securityGroups");
  // True only for exactly "ENABLED"; an absent setting gives false.
  out["assignPublicIp"] = text(*vpc, "assignPublicIp") == "ENABLED";
  return out;
}

}  // namespace

// Takes a page without the list as adding nothing; its token can still ask for more.
bool ArnGatherer::add_page(const Json& page) {
  for (const Json* arn : items(page, key_)) {
    if (arn->is_string()) arns_.push_back(arn->get<std::string>());
  }
  // Replaced on each page, so the last page clears it. An empty token counts as none, which ends
  // the paging.
  token_ = nonempty_text(page, "nextToken");
  // With a cap of 500, reaching exactly 500 is a cut only if a token says more follow; 450 plus a
  // page of 100 is a cut even without one, and the last 50 are dropped. The token must be looked
  // at before the resize, which loses the surplus count.
  if (arns_.size() >= cap_) {
    truncated_ = token_.has_value() || arns_.size() > cap_;
    arns_.resize(cap_);
    // The token may still be set here, so a paging loop must go by this result and not by token().
    return false;
  }
  return token_.has_value();
}

Json cluster_summary(const Json& cluster) {
  Json out = Json::object();
  out["arn"] = text_or(cluster, "clusterArn", "");
  out["name"] = name_of(cluster, "clusterName", "clusterArn");
  out["status"] = text_or(cluster, "status", "UNKNOWN");
  out["runningTasks"] = count(cluster, "runningTasksCount");
  out["pendingTasks"] = count(cluster, "pendingTasksCount");
  out["activeServices"] = count(cluster, "activeServicesCount");
  out["registeredInstances"] = count(cluster, "registeredContainerInstancesCount");
  // Stays null when the cluster's settings don't mention containerInsights; the first such setting
  // decides, even if it has no text value.
  Json insights = nullptr;
  for (const Json* setting : items(cluster, "settings")) {
    if (text(*setting, "name") == "containerInsights") {
      insights = or_null(text(*setting, "value"));
      break;
    }
  }
  out["containerInsights"] = std::move(insights);
  out["capacityProviders"] = text_list(cluster, "capacityProviders");
  return out;
}

Json service_summary(const Json& service) {
  Json out = Json::object();
  out["arn"] = text_or(service, "serviceArn", "");
  out["name"] = name_of(service, "serviceName", "serviceArn");
  out["status"] = text_or(service, "status", "UNKNOWN");
  out["desired"] = count(service, "desiredCount");
  out["running"] = count(service, "runningCount");
  out["pending"] = count(service, "pendingCount");
  out["launchType"] = or_null(text(service, "launchType"));
  out["capacityProviders"] = capacity_providers(service);
  out["taskDefinition"] = or_null(text(service, "taskDefinition"));
  // The rollout state shown for a service is that of its primary deployment, so older deployments
  // still draining don't affect it.
  const Json* primary = primary_deployment(service);
  out["rolloutState"] = primary ? or_null(text(*primary, "rolloutState")) : Json(nullptr);
  // Counts the deployments of any status; more than one usually means a rollout is under way.
  out["deployments"] = items(service, "deployments").size();
  return out;
}

// Lists deployments of any status, not just the primary one, and leaves them unsorted.
Json service_deployments(const Json& service) {
  Json out = Json::array();
  for (const Json* d : items(service, "deployments")) {
    Json e = Json::object();
    e["id"] = text_or(*d, "id", "");
    e["status"] = text_or(*d, "status", "UNKNOWN");
    e["taskDefinition"] = or_null(text(*d, "taskDefinition"));
    e["desired"] = count(*d, "desiredCount");
    e["running"] = count(*d, "runningCount");
    e["pending"] = count(*d, "pendingCount");
    e["failed"] = count(*d, "failedTasks");
    e["rolloutState"] = or_null(text(*d, "rolloutState"));
    e["rolloutStateReason"] = or_null(text(*d, "rolloutStateReason"));
    e["launchType"] = or_null(text(*d, "launchType"));
    // An empty version is turned into null, so the page has one case for "not known".
    e["platformVersion"] = or_null(nonempty_text(*d, "platformVersion"));
    // AWS sends seconds, possibly with a fraction: 1.5 becomes 1500 milliseconds.
    e["createdAt"] = or_null(time_ms(*d, "createdAt"));
    e["updatedAt"] = or_null(time_ms(*d, "updatedAt"));
    out.push_back(std::move(e));
  }
  return out;
}

// Neither sorts nor limits the events; service_detail does both on the result.
Json service_events(const Json& service) {
  Json out = Json::array();
  for (const Json* ev : items(service, "events")) {
    Json e = Json::object();
    e["id"] = text_or(*ev, "id", "");
    e["createdAt"] = or_null(time_ms(*ev, "createdAt"));
    e["message"] = text_or(*ev, "message", "");
    out.push_back(std::move(e));
  }
  return out;
}

Json service_detail(const Json& service) {
  // An empty object to read from when a nested part is missing, so the lookups below need no null
  // checks. It must outlive the references deploy and breaker, which may be bound to it.
  const Json none = Json::object();
  const Json* config = member(service, "deploymentConfiguration");
  const Json& deploy = config && config->is_object() ? *config : none;
  const Json* breaker_node = member(deploy, "deploymentCircuitBreaker");
  // If the deployment configuration itself is missing, deploy is already the empty object, so the
  // breaker falls back to it as well.
  const Json& breaker = breaker_node && breaker_node->is_object() ? *breaker_node : none;
  const Json* controller = member(service, "deploymentController");

  Json out = Json::object();
  out["arn"] = text_or(service, "serviceArn", "");
  out["name"] = name_of(service, "serviceName", "serviceArn");
  out["clusterArn"] = or_null(text(service, "clusterArn"));
  out["status"] = text_or(service, "status", "UNKNOWN");
  out["desired"] = count(service, "desiredCount");
  out["running"] = count(service, "runningCount");
  out["pending"] = count(service, "pendingCount");
  out["launchType"] = or_null(text(service, "launchType"));
  out["capacityProviders"] = capacity_providers(service);
  out["platformVersion"] = or_null(nonempty_text(service, "platformVersion"));
  out["platformFamily"] = or_null(nonempty_text(service, "platformFamily"));
  out["taskDefinition"] = or_null(text(service, "taskDefinition"));
  out["schedulingStrategy"] = or_null(text(service, "schedulingStrategy"));
  out["deploymentController"] = controller ? or_null(text(*controller, "type")) : Json(nullptr);
  // Unset percentages stay null rather than 0, since 0 is a real setting for the minimum; the
  // switches below read as off when absent.
  out["minimumHealthyPercent"] = or_null(int32(deploy, "minimumHealthyPercent"));
  out["maximumPercent"] = or_null(int32(deploy, "maximumPercent"));
  out["circuitBreaker"] = boolean(breaker, "enable").value_or(false);
  out["circuitBreakerRollback"] = boolean(breaker, "rollback").value_or(false);
  out["healthCheckGracePeriod"] = or_null(int32(service, "healthCheckGracePeriodSeconds"));
  out["executeCommandEnabled"] = boolean(service, "enableExecuteCommand").value_or(false);
  out["createdAt"] = or_null(time_ms(service, "createdAt"));
  out["createdBy"] = or_null(text(service, "createdBy"));
  out["deployments"] = service_deployments(service);
  out["loadBalancers"] = load_balancers(service);
  out["serviceRegistries"] = items(service, "serviceRegistries").size();
  out["network"] = network(service);

  // Newest first, events without a time after all others, equal times in AWS's order.
  Json events = service_events(service);
  // Copied into a vector so that the sort and the cut work on plain elements.
  std::vector<Json> list(events.begin(), events.end());
  std::stable_sort(list.begin(), list.end(), [](const Json& a, const Json& b) {
    const Json& ta = a["createdAt"];
    const Json& tb = b["createdAt"];
    // A timed event goes before an untimed one, and two untimed ones count as equal, which the
    // sort needs for a consistent order. Times null, 5, 9, 5 come out as 9, 5, 5, null, with the
    // two fives in their old order.
    if (ta.is_null() || tb.is_null()) return !ta.is_null() && tb.is_null();
    return ta.get<std::int64_t>() > tb.get<std::int64_t>();
  });
  // Must come after the sort, so that untimed and then the oldest events are the ones dropped.
  if (list.size() > kMaxEvents) list.resize(kMaxEvents);
  out["events"] = Json(std::move(list));
  return out;
}

Json service_update(const Json& service) {
  Json out = Json::object();
  // Unlike name_of, there is no fallback to the ARN: a missing name gives an empty text.
  out["service"] = text_or(service, "serviceName", "");
  out["taskDefinition"] = text_or(service, "taskDefinition", "");
  const Json* primary = primary_deployment(service);
  // Once ECS has started a new deployment it is the primary one, so this is the id to follow; null
  // when no primary is listed.
  out["deploymentId"] = primary ? or_null(text(*primary, "id")) : Json(nullptr);
  return out;
}

}  // namespace calderix::ecs
