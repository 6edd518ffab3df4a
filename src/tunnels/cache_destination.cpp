#include "tunnels/cache_destination.hpp"

#include <algorithm>
#include <set>

#include "aws/call.hpp"
#include "aws/loaders.hpp"
#include "core/errors.hpp"
#include "core/json/json.hpp"
#include "valkey/cache_arn.hpp"
#include "valkey/cache_summary.hpp"
#include "valkey/elasticache_describe.hpp"

namespace calderix::tunnels {

namespace {
constexpr std::uint16_t kCachePort = 6379;  // a cache without an endpoint
}  // namespace

Task<DetectTarget> cache_destination(const DetectRequest& r, std::vector<std::string>& notes, SubnetReader read_subnets) {
  constexpr std::string_view kChoose = "Choose the ElastiCache cache first.";
  if (!r.resource) throw UserError(std::string(kChoose));
  const auto arn = valkey::parse_elasticache_arn(*r.resource);
  if (!arn) throw UserError(std::string(kChoose));
  auto client = (co_await aws::elasticache_client(r.profile, r.region)).first;
  DetectTarget t;
  t.port = kCachePort;
  auto set_endpoint = [&t](const std::optional<valkey::CacheEndpoint>& e) {
    if (!e) return;
    t.host = e->host;
    t.port = e->port;
  };

  if (arn->kind == "serverless") {
    auto listing = co_await valkey::describe_all_serverless_caches(client, arn->name);
    if (auto* failure = std::get_if<std::string>(&listing)) throw UserError(*failure);
    const auto& caches = std::get<std::vector<Json>>(listing);
    if (caches.empty()) throw UserError("The cache was not found.");
    const Json& cache = caches.front();
    set_endpoint(valkey::endpoint_host_port(cache.contains("Endpoint") ? &cache["Endpoint"] : nullptr));
    const Json* groups = cache.contains("SecurityGroupIds") ? &cache["SecurityGroupIds"] : nullptr;
    for (const Json* g : valkey::list_items(groups, "SecurityGroupId"))
      if (g->is_string()) t.security_groups.push_back(g->get<std::string>());
    std::vector<std::string> subnet_ids;
    const Json* subnets = cache.contains("SubnetIds") ? &cache["SubnetIds"] : nullptr;
    for (const Json* s : valkey::list_items(subnets, "SubnetId"))
      if (s->is_string()) subnet_ids.push_back(s->get<std::string>());
    t.subnets = co_await read_subnets(std::move(subnet_ids));
    co_return t;
  }

  auto listing = co_await valkey::describe_all_replication_groups(client, arn->name);
  if (auto* failure = std::get_if<std::string>(&listing)) throw UserError(*failure);
  const auto& groups = std::get<std::vector<Json>>(listing);
  if (groups.empty()) throw UserError("The cache was not found.");
  const Json& group = groups.front();
  set_endpoint(valkey::replication_group_endpoints(group).first);
  std::set<std::string> members;
  const Json* member_list = group.contains("MemberClusters") ? &group["MemberClusters"] : nullptr;
  for (const Json* m : valkey::list_items(member_list, "ClusterId"))
    if (m->is_string()) members.insert(m->get<std::string>());

  auto clusters = co_await valkey::describe_all_cache_clusters(client, false);
  if (auto* failure = std::get_if<std::string>(&clusters)) {
    notes.push_back(*failure);
    co_return t;
  }
  std::optional<std::string> subnet_group;
  for (const Json& cluster : std::get<std::vector<Json>>(clusters)) {
    const auto id = valkey::text_field(cluster, "CacheClusterId");
    if (!id || !members.contains(*id)) continue;
    const Json* list = cluster.contains("SecurityGroups") ? &cluster["SecurityGroups"] : nullptr;
    for (const Json* g : valkey::list_items(list, "member")) {
      const auto group_id = valkey::text_field(*g, "SecurityGroupId");
      if (group_id && std::find(t.security_groups.begin(), t.security_groups.end(), *group_id) == t.security_groups.end())
        t.security_groups.push_back(*group_id);
    }
    if (!subnet_group) subnet_group = valkey::text_field(cluster, "CacheSubnetGroupName");
  }
  if (!subnet_group) co_return t;

  Json params = Json::object();
  params["CacheSubnetGroupName"] = *subnet_group;
  const auto answer = co_await aws::try_call(client, "DescribeCacheSubnetGroups", std::move(params),
                                             {"read the cache's subnet group", "elasticache:DescribeCacheSubnetGroups"});
  if (!answer.ok()) {
    notes.push_back(*answer.failure);
    co_return t;
  }
  const Json* found = answer.value.contains("CacheSubnetGroups") ? &answer.value["CacheSubnetGroups"] : nullptr;
  const auto subnet_groups = valkey::list_items(found, "CacheSubnetGroup");
  if (subnet_groups.empty()) co_return t;
  const Json& first = *subnet_groups.front();
  t.vpc_id = valkey::text_field(first, "VpcId");
  std::vector<std::string> subnet_ids;
  const Json* subnets = first.contains("Subnets") ? &first["Subnets"] : nullptr;
  for (const Json* s : valkey::list_items(subnets, "Subnet"))
    if (auto id = valkey::text_field(*s, "SubnetIdentifier")) subnet_ids.push_back(*id);
  t.subnets = co_await read_subnets(std::move(subnet_ids));
  co_return t;
}

}  // namespace calderix::tunnels
