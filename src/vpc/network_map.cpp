/*
 * Builds the JSON network map of one ECS service. get_ecs_network_map goes from running tasks to
 * their interfaces, from those to the VPC and subnets, then to a usable flow log, and finally to
 * the queries whose rows become peers and domains; each step needs ids or addresses found by the
 * one before. Calls through map_call end the map with a UserError, whereas the lookups that only
 * add names or domains leave a gap or an issue text. Without a usable flow log, only the DNS part
 * can still run.
 */
#include "vpc/network_map.hpp"

#include <algorithm>
#include <unordered_set>

#include <fmt/format.h>

#include "core/errors.hpp"
#include "core/json/json_fields.hpp"
#include "ec2/ec2_fields.hpp"
#include "ecs/ecs_texts.hpp"
#include "vpc/flow_log.hpp"
#include "vpc/network_interface.hpp"
#include "vpc/vpc_access.hpp"
#include "vpc/vpc_texts.hpp"

namespace calderix::vpc {

namespace {

// DescribeTasks accepts at most 100 tasks in one call.
constexpr std::size_t kTasksPerDescribe = 100;

const char kNoTasksText[] = "This service has no running tasks, so there are no network interfaces to look up.";
const char kNoAwsvpcText[] =
    "This service's tasks don't use awsvpc networking, so their traffic shares the host's address and can't be "
    "separated.";
const char kRejectOnlyText[] = "The flow logs for this VPC don't record accepted traffic.";
const char kNoVpcText[] = "The tasks' VPC could not be determined.";
const char kResolverOffText[] =
    "Route 53 Resolver query logging is off for this VPC, so domain names aren't available. Turning it on (to "
    "CloudWatch Logs) adds the domains each service resolves.";

// The answer, or a UserError with the ECS sentence for the action.
Task<Json> map_call(const aws::ServiceClient& client, std::string_view operation, Json params, std::string_view action) {
  CallOutcome out = co_await try_call(client, operation, std::move(params));
  if (!out.ok()) throw UserError(ecs::ecs_failure_text(action, out.failure));
  co_return std::move(out.value);
}

std::optional<std::string> detail_of(const Json& attachment, std::string_view name) {
  for (const Json* d : json::entries(json::member(attachment, "details"))) {
    // The first detail with this name decides: if it has no value the result is empty, and later
    // details are not tried.
    if (json::text(*d, "name") == name) return json::text(*d, "value");
  }
  return std::nullopt;
}

// "prod/web" gives "web"; a text without a slash is returned whole.
std::string after_last_slash_of(std::string_view text) {
  const auto slash = text.rfind('/');
  return std::string(slash == std::string_view::npos ? text : text.substr(slash + 1));
}

// The cluster's running tasks as interface id -> service; any failure gives an empty index.
Task<std::unordered_map<std::string, std::string>> cluster_service_index(const aws::ServiceClient& ecs,
                                                                         std::string cluster) {
  std::unordered_map<std::string, std::string> index;
  // Only UserError is absorbed, which is what map_call throws for a failed call; other exceptions
  // pass through. An empty index costs only the service names, as peers then keep the label that
  // classify_network_interface gives them.
  try {
    auto arns = co_await list_running_task_arns(ecs, cluster, std::nullopt, kMapClusterTaskCap);
    auto tasks = co_await describe_tasks_batched(ecs, cluster, std::move(arns));
    for (const TaskInterface& t : collect_task_interfaces(tasks)) {
      if (t.service) index[t.interface_id] = *t.service;
    }
  } catch (const UserError&) {
    index.clear();
  }
  co_return index;
}

std::string json_text_or(const Json& node, std::string_view key) { return json::text(node, key).value_or(""); }

}  // namespace

Task<std::vector<std::string>> list_running_task_arns(const aws::ServiceClient& ecs, std::string cluster,
                                                      std::optional<std::string> service, std::size_t cap) {
  // Pages are read until there is no token or the cap is reached, and the excess is cut
  // afterwards: with a cap of 250 and pages of 100, three pages are read and 50 entries dropped.
  // Without a service the whole cluster is listed.
  std::vector<std::string> arns;
  Json params = Json::object();
  params["cluster"] = cluster;
  if (service) params["serviceName"] = *service;
  params["desiredStatus"] = "RUNNING";
  for (;;) {
    // The parameters are copied into each call, because the next page needs the same cluster and
    // filters with only the token changed.
    Json page = co_await map_call(ecs, "ListTasks", params, "list tasks");
    for (const Json* a : json::entries(json::member(page, "taskArns"))) {
      if (a->is_string()) arns.push_back(a->get<std::string>());
    }
    auto token = json::text(page, "nextToken");
    if (!token || arns.size() >= cap) break;
    params["nextToken"] = *token;
  }
  if (arns.size() > cap) arns.resize(cap);
  co_return arns;
}

Task<std::vector<Json>> describe_tasks_batched(const aws::ServiceClient& ecs, std::string cluster,
                                               std::vector<std::string> arns) {
  std::vector<Json> out;
  // 250 tasks go out as 0 to 99, 100 to 199 and 200 to 249. An empty list makes no call and gives
  // an empty result.
  for (std::size_t at = 0; at < arns.size(); at += kTasksPerDescribe) {
    Json batch = Json::array();
    for (std::size_t i = at; i < std::min(arns.size(), at + kTasksPerDescribe); ++i) batch.push_back(arns[i]);
    Json params = Json::object();
    params["cluster"] = cluster;
    params["tasks"] = std::move(batch);
    Json answer = co_await map_call(ecs, "DescribeTasks", std::move(params), "describe tasks");
    for (const Json* t : json::entries(json::member(answer, "tasks"))) out.push_back(*t);
  }
  co_return out;
}

std::vector<TaskInterface> collect_task_interfaces(const std::vector<Json>& tasks) {
  std::vector<TaskInterface> out;
  for (const Json& task : tasks) {
    std::optional<std::string> service;
    auto group = json::text(task, "group");
    // "service:web" gives "web", 8 being the length of the prefix. A task whose group has another
    // form keeps no service, but its interfaces are still collected.
    if (group && group->size() >= 8 && group->starts_with("service:")) service = group->substr(8);
    for (const Json* a : json::entries(json::member(task, "attachments"))) {
      if (json::text(*a, "type") != "ElasticNetworkInterface" || !json::member(*a, "details")) continue;
      auto id = detail_of(*a, "networkInterfaceId");
      auto address = detail_of(*a, "privateIPv4Address");
      // Both the id and the IPv4 address are required. get_ecs_network_map reads an empty result
      // for existing tasks as a sign that they do not use awsvpc networking.
      if (id && address) out.push_back({*id, *address, service});
    }
  }
  return out;
}

std::optional<std::string> resolver_log_group(std::string_view arn) {
  constexpr std::string_view kMark = ":log-group:";
  // An ARN ending in ":log-group:/dns/main:*" gives "/dns/main". A destination without this mark,
  // such as an S3 bucket, gives no value, so the caller moves on to the next configuration.
  const auto at = arn.find(kMark);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = arn.substr(at + kMark.size());
  // Should the mark occur again, the name ends before it; trailing ":*" parts are removed after
  // that.
  if (auto next = rest.find(kMark); next != std::string_view::npos) rest = rest.substr(0, next);
  while (rest.ends_with(":*")) rest.remove_suffix(2);
  return std::string(rest);
}

Task<ResolverLogState> find_resolver_query_log_group(const aws::ServiceClient& resolver, std::string vpc_id) {
  Json filter = Json::object();
  filter["Name"] = "ResourceId";
  filter["Values"] = Json::array({vpc_id});
  Json params = Json::object();
  params["Filters"] = Json::array({std::move(filter)});
  CallOutcome listed = co_await try_call(resolver, "ListResolverQueryLogConfigAssociations", std::move(params));
  // Only a failed listing is reported as Failure; a configuration that cannot be read is skipped
  // below.
  if (!listed.ok()) {
    co_return ResolverLogState{ResolverLogState::Kind::Failure,
                               ecs::ecs_failure_text("read Route 53 Resolver query logging", listed.failure)};
  }
  // Associations are tried in the order of the answer, and the first one that leads to a log group
  // wins.
  for (const Json* a : json::entries(json::member(listed.value, "ResolverQueryLogConfigAssociations"))) {
    auto config_id = json::text(*a, "ResolverQueryLogConfigId");
    if (!config_id) continue;
    Json get = Json::object();
    get["ResolverQueryLogConfigId"] = *config_id;
    auto config = co_await quiet_call(resolver, "GetResolverQueryLogConfig", std::move(get));
    if (!config) continue;
    const Json* c = json::member(*config, "ResolverQueryLogConfig");
    const std::string arn = c ? json_text_or(*c, "DestinationArn") : std::string();
    if (auto group = resolver_log_group(arn)) co_return ResolverLogState{ResolverLogState::Kind::LogGroup, *group};
  }
  // The default state is None, so a VPC whose query logs go elsewhere or whose configurations
  // could not be read is reported like one without any logging.
  co_return ResolverLogState{};
}

Task<InterfaceMap> lookup_peer_interfaces(const aws::ServiceClient& ec2, const std::vector<std::string>& addresses,
                                          const std::unordered_map<std::string, std::string>& service_index,
                                          const std::optional<std::string>& vpc_id) {
  InterfaceMap map;
  // An address is named only by an interface of the map's own VPC: overlapping ranges in other
  // VPCs of the region hold the same private addresses.
  if (!vpc_id) co_return map;
  std::vector<std::string> asked;
  for (const auto& a : addresses) {
    // Public addresses are not asked for, since the filter below matches the private addresses of
    // interfaces.
    if (is_private_address(a)) asked.push_back(a);
  }
  for (std::size_t at = 0; at < asked.size(); at += kPeerLookupChunk) {
    Json filters = Json::array();
    Json values = Json::array();
    for (std::size_t i = at; i < std::min(asked.size(), at + kPeerLookupChunk); ++i) values.push_back(asked[i]);
    // EC2 joins the values of one filter with "or" and separate filters with "and", so this finds
    // interfaces that hold any address of the chunk inside this VPC.
    filters.push_back(Json{{"Name", "addresses.private-ip-address"}, {"Value", std::move(values)}});
    filters.push_back(Json{{"Name", "vpc-id"}, {"Value", Json::array({*vpc_id})}});
    Json params = Json::object();
    params["Filter"] = std::move(filters);
    auto answer = co_await quiet_call(ec2, "DescribeNetworkInterfaces", std::move(params));
    // A failed chunk leaves its addresses unnamed, and the remaining chunks are still asked.
    if (!answer) continue;
    for (const Json* nic : ec2::items(*answer, "networkInterfaceSet")) {
      const Json* attachment = ec2::child(*nic, "attachment");
      auto [kind, label] = classify_network_interface(
          ec2::text(*nic, "interfaceType").value_or(""), ec2::text(*nic, "description").value_or(""),
          ec2::text(*nic, "requesterId"), attachment ? ec2::text(*attachment, "instanceId") : std::nullopt);
      InterfaceEntry entry{std::move(kind), std::move(label), ec2::text(*nic, "networkInterfaceId").value_or(""),
                           std::nullopt};
      // The id was set just above, if only to an empty text, so the dereference holds. A match
      // replaces the label with the service name but keeps the kind from the classifier.
      if (auto it = service_index.find(*entry.interface_id); it != service_index.end()) {
        entry.ecs_service = it->second;
        entry.label = fmt::format("ECS service {}", it->second);
      }
      for (const Json* a : ec2::items(*nic, "privateIpAddressesSet")) {
        // Each private address of the interface gets its own copy of the entry, including
        // addresses that were not asked for. If two interfaces report the same address, the later
        // one stays.
        if (auto ip = ec2::text(*a, "privateIpAddress")) map[*ip] = entry;
      }
    }
  }
  co_return map;
}

Task<Json> get_ecs_network_map(std::string profile, std::string region, MapRequest request, AccountIndex& accounts,
                               NetworkQueryTimers timers, aws::ConfigLoader base) {
  const std::string cluster = ecs::parse_ecs_name(request.cluster, "cluster");
  const std::string service = ecs::parse_ecs_name(request.service, "service");
  // Accepts 5 minutes up to 10080 minutes, which is 7 days, and refuses anything else before a
  // client is made.
  if (request.range_minutes < 5 || request.range_minutes > 10080) throw UserError(std::string(kRangeText));
  auto ecs_access = co_await aws::ecs_client(profile, region, base);
  const aws::ServiceClient& ecs = ecs_access.first;
  // Moves the profile, region and loader away, so the ECS client above, which takes them too, has
  // to be created first.
  aws::LoadedConfig loaded = co_await flow_access(std::move(profile), std::move(region), std::move(base));
  const aws::ServiceClient ec2(loaded.config, aws::services::ec2);
  const aws::ServiceClient logs(loaded.config, aws::services::logs);

  auto arns = co_await list_running_task_arns(ecs, cluster, service, kMapServiceTaskCap);
  const std::vector<Json> tasks = co_await describe_tasks_batched(ecs, cluster, std::move(arns));
  const std::vector<TaskInterface> interfaces = collect_task_interfaces(tasks);

  EcsNetworkMap map;
  map.service = after_last_slash_of(service);
  for (const auto& t : interfaces) map.task_addresses.push_back(t.address);
  map.range_minutes = request.range_minutes;
  // Tested before the interfaces, because no tasks also means no interfaces and the awsvpc text
  // would then be given for a service that runs nothing. Both early answers come before any EC2
  // call and so carry no VPC id.
  if (tasks.empty()) {
    map.flow_log_issue = kNoTasksText;
    co_return network_map_json(map);
  }
  if (interfaces.empty()) {
    map.flow_log_issue = kNoAwsvpcText;
    co_return network_map_json(map);
  }
  std::vector<std::string> query_addresses;
  for (const auto& a : map.task_addresses) {
    // Only IPv4 addresses go into the queries; the map still lists all task addresses.
    if (is_ipv4_text(a)) query_addresses.push_back(a);
  }
  const std::unordered_set<std::string> own(query_addresses.begin(), query_addresses.end());
  // Covers the whole cluster and not just this service, so that a peer belonging to another
  // service of the cluster can be named.
  const auto service_index = co_await cluster_service_index(ecs, cluster);

  Json ids = Json::array();
  for (const auto& t : interfaces) ids.push_back(t.interface_id);
  Json describe = Json::object();
  describe["NetworkInterfaceId"] = std::move(ids);
  Json nics = co_await map_call(ec2, "DescribeNetworkInterfaces", std::move(describe),
                                "describe the tasks' network interfaces");
  std::vector<std::string> subnets;
  for (const Json* nic : ec2::items(nics, "networkInterfaceSet")) {
    // The first interface that reports a VPC decides it for the whole map, while subnets are
    // collected from all interfaces without repeats.
    if (!map.vpc_id) map.vpc_id = ec2::text(*nic, "vpcId");
    auto subnet = ec2::text(*nic, "subnetId");
    if (subnet && std::find(subnets.begin(), subnets.end(), *subnet) == subnets.end()) subnets.push_back(*subnet);
  }
  // A flow log can be attached to an interface, a subnet or a VPC, so all three kinds of id are
  // searched.
  std::vector<std::string> resources;
  for (const auto& t : interfaces) resources.push_back(t.interface_id);
  resources.insert(resources.end(), subnets.begin(), subnets.end());
  if (map.vpc_id) resources.push_back(*map.vpc_id);
  Json flow_params = Json::object();
  flow_params["Filter"] = ec2_filter("resource-id", resources);
  Json found = co_await map_call(ec2, "DescribeFlowLogs", std::move(flow_params), "read VPC flow logs");
  std::vector<VpcFlowLog> flow_logs;
  for (const Json* f : ec2::items(found, "flowLogSet")) flow_logs.push_back(build_vpc_flow_log(*f));
  const VpcFlowLog* chosen = nullptr;
  for (const auto& f : flow_logs) {
    // The first log that can be queried, names a log group and records accepted traffic is used;
    // one that holds only rejected traffic is passed over. The pointer refers into flow_logs,
    // which must not change while it is in use.
    if (f.queryable() && f.log_group_name && (f.traffic_type == "ACCEPT" || f.traffic_type == "ALL")) {
      chosen = &f;
      break;
    }
  }

  // Whole seconds since the epoch, rounded down. With now at 1000000 and a range of 60 minutes,
  // the queries run from 996400 to 1000000.
  const auto now = std::chrono::floor<std::chrono::seconds>(timers.clock->wall_now().time_since_epoch()).count();
  if (now < 0) throw UserError(std::string(kClockText));
  const std::int64_t end = now;
  const std::int64_t start = end - static_cast<std::int64_t>(request.range_minutes) * 60;

  // Starts as a failure so that, when no VPC was found, the DNS lookup is skipped and this text
  // ends up as the DNS issue.
  ResolverLogState resolver_state{ResolverLogState::Kind::Failure, kNoVpcText};
  if (map.vpc_id) {
    const aws::ServiceClient resolver(loaded.config, aws::services::route53resolver);
    resolver_state = co_await find_resolver_query_log_group(resolver, *map.vpc_id);
  }

  std::optional<QueryOutcome> dns;
  if (chosen) {
    map.flow_log = MapLogSource{chosen->id, *chosen->log_group_name};
    MapQueryOutcomes outcomes =
        co_await run_map_queries(logs, *chosen->log_group_name, build_direction_queries(chosen->fields, query_addresses),
                                 resolver_state, query_addresses, start, end, timers);
    std::vector<DirectionRows> rows;
    for (auto& [name, outcome] : outcomes.directions) {
      // One failed direction query ends the map, because peers folded from the remaining
      // directions would show too little traffic. A failed DNS query does not: it becomes an issue
      // text at the end.
      if (!outcome.ok()) throw UserError(outcome.failure);
      map.bytes_scanned += outcome.result->bytes_scanned;
      if (outcome.result->truncated) map.truncated = true;
      rows.push_back({name, std::move(outcome.result->rows)});
    }
    dns = std::move(outcomes.dns);
    DomainIndex domain_index;
    if (dns && dns->ok()) {
      map.bytes_scanned += dns->result->bytes_scanned;
      DomainMap domains = merge_dns_rows(dns->result->rows);
      for (auto& [name, d] : domains) {
        // Turns the domains round into address to names, for classify_peer. This must happen
        // before the domain is moved into the map on the next line.
        for (const auto& address : d.addresses) domain_index[address].push_back(name);
        map.domains.push_back(std::move(d));
      }
      // Most lookups first. The domains arrive sorted by name from a std::map, and the stable sort
      // keeps that order among equal counts.
      std::stable_sort(map.domains.begin(), map.domains.end(),
                       [](const NetworkDomain& a, const NetworkDomain& b) { return a.lookups > b.lookups; });
    }
    PeerMap peer_map = merge_direction_rows(rows, own);
    // The keys of a map are const and are therefore copied, while the port maps are moved out;
    // peer_map is not read again after this.
    std::vector<std::pair<std::string, PortMap>> peers(std::make_move_iterator(peer_map.begin()),
                                                       std::make_move_iterator(peer_map.end()));
    std::stable_sort(peers.begin(), peers.end(), [](const auto& a, const auto& b) {
      return peer_total_bytes(a.second) > peer_total_bytes(b.second);
    });
    // The cut follows the sort, so the peers with the most bytes are kept, and only those are
    // looked up below.
    if (peers.size() > kMapPeerCap) {
      map.truncated = true;
      peers.resize(kMapPeerCap);
    }
    std::vector<std::string> peer_addresses;
    // The addresses are copied because the lookup needs them before classify_peer takes over the
    // peers.
    for (const auto& p : peers) peer_addresses.push_back(p.first);
    const InterfaceMap named = co_await lookup_peer_interfaces(ec2, peer_addresses, service_index, map.vpc_id);
    const AddressContext context = co_await vpc_address_context(ec2, map.vpc_id.value_or(""), accounts);
    map.peers = classify_peer(std::move(peers), named, context.ranges, context.peerings, domain_index);
  } else {
    // Logs exist but none could be used: the first one that states a query issue supplies the
    // reason, and the text about accepted traffic serves when none does.
    if (!flow_logs.empty()) {
      for (const auto& f : flow_logs) {
        if (f.query_issue) {
          map.flow_log_issue = *f.query_issue;
          break;
        }
      }
      if (!map.flow_log_issue) map.flow_log_issue = kRejectOnlyText;
    } else {
      map.flow_log_issue = fmt::format(
          "No VPC flow logs cover {}. Turn on flow logs (to CloudWatch Logs) for the VPC to see who this service talks "
          "to.",
          map.vpc_id.value_or("this VPC"));
    }
    // Resolver logs do not depend on flow logs, so the domains can be shown even when the peers
    // cannot. Nothing runs unless a resolver log group was found.
    dns = co_await run_dns_lookup(logs, resolver_state, query_addresses, start, end, timers);
    if (dns && dns->ok()) {
      map.bytes_scanned += dns->result->bytes_scanned;
      for (auto& [name, d] : merge_dns_rows(dns->result->rows)) map.domains.push_back(std::move(d));
    }
  }

  // Runs after both branches, so the DNS source or issue is set the same way with or without a
  // flow log.
  switch (resolver_state.kind) {
    case ResolverLogState::Kind::LogGroup:
      // The log group is named as the source even when its query failed, and the failure is then
      // given beside it.
      map.dns_log = MapLogSource{"resolver", resolver_state.text};
      // A DNS query that ran and failed says so: without it the map would read as "no domains".
      if (dns && !dns->ok()) map.dns_issue = dns->failure;
      break;
    case ResolverLogState::Kind::Failure:
      // Carries either the failed listing of resolver logging or the text set earlier for a VPC
      // that could not be determined.
      map.dns_issue = resolver_state.text;
      break;
    case ResolverLogState::Kind::None:
      map.dns_issue = kResolverOffText;
      break;
  }
  co_return network_map_json(map);
}

}  // namespace calderix::vpc
