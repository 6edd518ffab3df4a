/*
 * Builds the JSON inventory of one VPC by paging through EC2's interface list and adding records
 * for interfaces that stopped ECS tasks have left behind. list_vpc_network_interfaces drives it:
 * the EC2 list is completed first, then the peering lookup and the ECS search run together. The
 * ECS side goes from clusters to task ARNs to task descriptions, which stopped_task_records turns
 * into summaries. The merge comes last, because it needs the complete list to decide which stopped
 * records belong to this VPC.
 */
#include "vpc/interface_inventory.hpp"

#include <algorithm>
#include <set>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <fmt/format.h>

#include "core/errors.hpp"
#include "core/json/json_fields.hpp"
#include "core/with_timeout.hpp"
#include "ec2/ec2_fields.hpp"
#include "vpc/vpc_access.hpp"
#include "vpc/vpc_texts.hpp"

namespace calderix::vpc {

namespace {

constexpr int kInterfacePage = 1000;
constexpr int kClustersSearched = 100;
// DescribeTasks accepts at most 100 tasks in a call, so one ListTasks page of this size can be
// described in a single request.
constexpr int kStoppedTasksPage = 100;

// Text without a slash comes back whole; a task ARN ending in "/web/4f2a" gives "4f2a".
std::string after_last_slash(std::string_view text) {
  const auto slash = text.rfind('/');
  return std::string(slash == std::string_view::npos ? text : text.substr(slash + 1));
}

// The value of the first detail with this exact name; none when there is none or it has no value.
std::optional<std::string> detail_value(const Json& attachment, std::string_view name) {
  for (const Json* d : json::entries(json::member(attachment, "details"))) {
    if (json::text(*d, "name") == name) return json::text(*d, "value");
  }
  return std::nullopt;
}

std::vector<std::string> json_texts(const Json* list) {
  std::vector<std::string> out;
  for (const Json* e : json::entries(list)) {
    if (e->is_string()) out.push_back(e->get<std::string>());
  }
  return out;
}

}  // namespace

bool is_vpc_id(std::string_view id) {
  // The prefix takes 4 bytes, which leaves 8 to 32 hex digits. The size test also makes begin() +
  // 4 below a valid start.
  if (id.size() < 12 || id.size() > 36 || !id.starts_with("vpc-")) return false;
  return std::all_of(id.begin() + 4, id.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

// The group decides first: "service:web" gives "ECS web (stopped task)". Any other group falls
// back to the task definition, where an ARN ending in "/web:7" gives "ECS task web:7 (stopped)";
// without an ARN the name is just "task".
std::string stopped_task_label(const Json& task) {
  auto group = json::text(task, "group");
  if (group && group->size() >= 8 && group->starts_with("service:")) {
    return fmt::format("ECS {} (stopped task)", group->substr(8));
  }
  auto definition = json::text(task, "taskDefinitionArn");
  return fmt::format("ECS task {} (stopped)", definition ? after_last_slash(*definition) : std::string("task"));
}

std::vector<NetworkInterfaceSummary> stopped_task_records(const std::vector<Json>& tasks) {
  std::vector<NetworkInterfaceSummary> out;
  for (const Json& task : tasks) {
    const std::string label = stopped_task_label(task);
    auto arn = json::text(task, "taskArn");
    const std::string task_id = arn ? after_last_slash(*arn) : std::string();
    for (const Json* a : json::entries(json::member(task, "attachments"))) {
      if (json::text(*a, "type") != "ElasticNetworkInterface") continue;
      auto id = detail_value(*a, "networkInterfaceId");
      // The id is what the merge compares with the listed interfaces, so an attachment without one
      // makes no record. The subnet may be missing here; the merge drops such a record later.
      if (!id) continue;
      NetworkInterfaceSummary s;
      s.id = *id;
      s.interface_type = "interface";
      s.description = fmt::format("Deleted with stopped task {}", task_id);
      s.subnet_id = detail_value(*a, "subnetId");
      s.availability_zone = json::text(task, "availabilityZone");
      s.status = "deleted";
      if (auto ip = detail_value(*a, "privateIPv4Address")) s.private_ips.push_back(*ip);
      s.resource_kind = "ecs-task";
      s.resource_label = label;
      out.push_back(std::move(s));
    }
  }
  return out;
}

Task<std::vector<Json>> describe_stopped_tasks(const aws::ServiceClient& ecs, std::string cluster_arn) {
  std::vector<Json> out;
  Json list = Json::object();
  list["cluster"] = cluster_arn;
  list["desiredStatus"] = "STOPPED";
  list["maxResults"] = kStoppedTasksPage;
  auto listed = co_await quiet_call(ecs, "ListTasks", std::move(list));
  if (!listed) co_return out;
  const std::vector<std::string> arns = json_texts(json::member(*listed, "taskArns"));
  // DescribeTasks needs at least one task, so a cluster with no stopped tasks ends here.
  if (arns.empty()) co_return out;
  Json describe = Json::object();
  describe["cluster"] = cluster_arn;
  describe["tasks"] = arns;
  auto described = co_await quiet_call(ecs, "DescribeTasks", std::move(describe));
  if (!described) co_return out;
  for (const Json* t : json::entries(json::member(*described, "tasks"))) out.push_back(*t);
  co_return out;
}

Task<std::vector<NetworkInterfaceSummary>> stopped_task_interfaces(aws::SdkConfig config) {
  const aws::ServiceClient ecs(std::move(config), aws::services::ecs);
  Json params = Json::object();
  params["maxResults"] = kClustersSearched;
  auto answer = co_await quiet_call(ecs, "ListClusters", std::move(params));
  if (!answer) co_return std::vector<NetworkInterfaceSummary>{};
  const std::vector<std::string> clusters = json_texts(json::member(*answer, "clusterArns"));
  std::vector<std::function<Task<std::vector<Json>>()>> jobs;
  for (const std::string& arn : clusters) {
    // Each job refers to ecs and to an element of clusters, so both must stay in place until
    // all_in_order has finished.
    jobs.push_back([&ecs, &arn] { return describe_stopped_tasks(ecs, arn); });
  }
  const auto per_cluster = co_await all_in_order(std::move(jobs));
  std::vector<Json> tasks;
  for (const auto& list : per_cluster) tasks.insert(tasks.end(), list.begin(), list.end());
  co_return stopped_task_records(tasks);
}

void merge_stopped_task_records(std::vector<NetworkInterfaceSummary>& listed,
                                std::vector<NetworkInterfaceSummary> stopped) {
  std::set<std::string> ids;
  std::set<std::string> addresses;
  std::set<std::string> subnets;
  for (const auto& s : listed) {
    ids.insert(s.id);
    addresses.insert(s.private_ips.begin(), s.private_ips.end());
    if (s.subnet_id) subnets.insert(*s.subnet_id);
  }
  for (auto& s : stopped) {
    // The clusters searched may serve other VPCs, so a shared subnet is the test that ties a
    // record to this one. With no listed interface, no stopped record passes.
    if (ids.contains(s.id) || !s.subnet_id || !subnets.contains(*s.subnet_id)) continue;
    std::erase_if(s.private_ips, [&](const std::string& ip) { return addresses.contains(ip); });
    listed.push_back(std::move(s));
  }
  std::stable_sort(listed.begin(), listed.end(), [](const NetworkInterfaceSummary& a, const NetworkInterfaceSummary& b) {
    if (a.resource_kind != b.resource_kind) return a.resource_kind < b.resource_kind;
    if (a.resource_label != b.resource_label) return a.resource_label < b.resource_label;
    return a.id < b.id;
  });
}

Task<Json> list_vpc_network_interfaces(std::string profile, std::string region, std::string vpc_id,
                                       AccountIndex& accounts, aws::ConfigLoader base) {
  using namespace asio::experimental::awaitable_operators;
  if (!is_vpc_id(vpc_id)) throw UserError(std::string(kBadVpcText));
  aws::LoadedConfig loaded = co_await flow_access(std::move(profile), std::move(region), std::move(base));
  const aws::ServiceClient ec2(loaded.config, aws::services::ec2);
  std::vector<NetworkInterfaceSummary> listed;
  Json params = Json::object();
  params["Filter"] = ec2_filter("vpc-id", {vpc_id});
  params["MaxResults"] = kInterfacePage;
  for (;;) {
    Json page = co_await flow_call(ec2, "DescribeNetworkInterfaces", params, "list network interfaces");
    for (const Json* nic : ec2::items(page, "networkInterfaceSet")) {
      if (auto s = interface_summary(*nic)) listed.push_back(std::move(*s));
    }
    auto token = ec2::nonempty_text(page, "nextToken");
    if (!token) break;
    // The same params go out again with the token added, so the filter and page size hold for each
    // page.
    params["NextToken"] = *token;
  }
  // The && resumes after both sides have ended, so ec2 in this frame outlives the work that uses
  // it.
  auto [peers, stopped] =
      // Both sides start groups of their own; on a strand their ends cannot overtake a start-up.
      co_await run_on(co_await asio::this_coro::executor,
                      lookup_peered_vpcs(ec2, vpc_id, accounts) && stopped_task_interfaces(loaded.config));
  merge_stopped_task_records(listed, std::move(stopped));
  Json interfaces = Json::array();
  for (const auto& s : listed) interfaces.push_back(interface_json(s));
  Json peer_list = Json::array();
  for (const auto& p : peers) peer_list.push_back(peered_vpc_json(p));
  Json out = Json::object();
  out["interfaces"] = std::move(interfaces);
  out["peers"] = std::move(peer_list);
  co_return out;
}

}  // namespace calderix::vpc
