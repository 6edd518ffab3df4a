/*
 * Builds the flow-log catalogue of a region and runs Logs Insights queries over a single flow log.
 * Each command signs in through flow_access and makes its own clients; commands that take an id or
 * a query request check it before that. The catalogue reads VPCs and flow logs page by page, finds
 * the VPC behind each subnet or interface, adds log group sizes and then sorts. A query goes
 * through three commands: start returns a queryId, which the caller passes back to read the
 * results or to stop it.
 */
#include "vpc/flow_commands.hpp"

#include <algorithm>
#include <chrono>
#include <map>
#include <set>

#include "core/errors.hpp"
#include "ec2/ec2_fields.hpp"
#include "vpc/flow_log.hpp"
#include "vpc/vpc_access.hpp"
#include "vpc/vpc_texts.hpp"

namespace calderix::vpc {

namespace {

constexpr int kCatalogPage = 1000;
constexpr std::size_t kLookupGroup = 200;
// Caps the DescribeLogGroups calls of one catalogue, which are made one after another.
constexpr std::size_t kLogGroupLookups = 25;

// Every page of an EC2 Describe* call, gathered in service order.
Task<std::vector<Json>> ec2_pages_of(const aws::ServiceClient& ec2, std::string_view operation, std::string_view list,
                                     std::string_view action) {
  std::vector<Json> out;
  Json params = Json::object();
  params["MaxResults"] = kCatalogPage;
  // The same params are sent each time with only NextToken replaced. An empty token ends the loop
  // just as a missing one does.
  for (;;) {
    Json page = co_await flow_call(ec2, operation, params, action);
    for (const Json* e : ec2::items(page, list)) out.push_back(*e);
    auto token = ec2::nonempty_text(page, "nextToken");
    if (!token) break;
    params["NextToken"] = *token;
  }
  co_return out;
}

// The VPC of each resource id of the given scope, looked up in groups of 200; a failed group
// leaves its ids without a VPC.
Task<void> note_vpcs(const aws::ServiceClient& ec2, const std::vector<VpcFlowLog>& logs, std::string_view scope,
                     std::string_view operation, std::string_view id_param, std::string_view list,
                     std::string_view id_key, std::map<std::string, std::string>& vpc_of) {
  std::vector<std::string> ids;
  for (const auto& log : logs) {
    if (log.scope == scope) ids.push_back(log.resource_id);
  }
  // With 450 ids the groups start at 0, 200 and 400, and the last holds 50. Without matching ids
  // the loop does not run and no call is made.
  for (std::size_t at = 0; at < ids.size(); at += kLookupGroup) {
    Json values = Json::array();
    for (std::size_t i = at; i < std::min(ids.size(), at + kLookupGroup); ++i) values.push_back(ids[i]);
    Json params = Json::object();
    params[std::string(id_param)] = std::move(values);
    auto answer = co_await quiet_call(ec2, operation, std::move(params));
    if (!answer) continue;
    for (const Json* e : ec2::items(*answer, list)) {
      auto id = ec2::text(*e, id_key);
      auto vpc = ec2::text(*e, "vpcId");
      // Entries of different scopes can share this map because their ids carry different prefixes,
      // such as "subnet-" and "eni-".
      if (id && vpc) vpc_of[*id] = *vpc;
    }
  }
}

Json vpc_cidrs(const Json& vpc) {
  Json cidrs = Json::array();
  for (const Json* a : ec2::items(vpc, "cidrBlockAssociationSet")) {
    if (auto c = ec2::text(*a, "cidrBlock")) cidrs.push_back(*c);
  }
  // This test must come before the IPv6 ranges are added: they would make the array non-empty and
  // hide a missing IPv4 range.
  if (cidrs.empty()) {
    if (auto c = ec2::text(vpc, "cidrBlock")) cidrs.push_back(*c);
  }
  for (const Json* a : ec2::items(vpc, "ipv6CidrBlockAssociationSet")) {
    if (auto c = ec2::text(*a, "ipv6CidrBlock")) cidrs.push_back(*c);
  }
  return cidrs;
}

// The first tag with the key "Name" decides. If it has no value the result is none, and later tags
// are not looked at.
std::optional<std::string> name_tag(const Json& node, std::string_view list = "tagSet") {
  for (const Json* tag : ec2::items(node, list)) {
    if (ec2::text(*tag, "key") == "Name") return ec2::text(*tag, "value");
  }
  return std::nullopt;
}

// Flow logs that can be queried come first, then those set on the VPC itself before those on its
// subnets or interfaces, then by id.
bool is_catalog_sorted_before(const VpcFlowLog& a, const VpcFlowLog& b) {
  if (a.queryable() != b.queryable()) return a.queryable();
  const bool av = a.scope == "vpc";
  const bool bv = b.scope == "vpc";
  if (av != bv) return av;
  return a.id < b.id;
}

// Holds the sort keys beside the finished record, so that sorting need not read them back out of
// the JSON.
struct CatalogVpc {
  Json record;
  bool has_logs = false;
  std::optional<std::string> name;
  std::string id;
};

Task<CallOutcome> logs_call(const aws::ServiceClient& logs, std::string_view operation, Json params) {
  co_return co_await try_call(logs, operation, std::move(params));
}

// The answer of start_vpc_flow_query. Both times are in seconds since the epoch, the same values
// that were sent to StartQuery.
Json query_started(const std::string& query_id, const std::string& text, const std::string& group, std::int64_t start,
                   std::int64_t end, std::uint32_t bin) {
  Json out = Json::object();
  out["queryId"] = query_id;
  out["queryString"] = text;
  out["logGroupName"] = group;
  out["startTime"] = start;
  out["endTime"] = end;
  out["binMinutes"] = bin;
  return out;
}

}  // namespace

// The VPC and flow log lists go through flow_call, while the lookups that only add detail, the
// VPCs of subnets and interfaces and the log group sizes, are passed over when they fail. The
// catalogue then comes back with less in it.
Task<Json> list_vpc_flow_logs(std::string profile, std::string region, aws::ConfigLoader base) {
  aws::LoadedConfig loaded = co_await flow_access(std::move(profile), std::move(region), std::move(base));
  const aws::ServiceClient ec2(loaded.config, aws::services::ec2);
  const aws::ServiceClient logs(loaded.config, aws::services::logs);
  const std::vector<Json> vpcs = co_await ec2_pages_of(ec2, "DescribeVpcs", "vpcSet", "list VPCs");
  std::vector<VpcFlowLog> flow_logs;
  const std::vector<Json> raw_logs = co_await ec2_pages_of(ec2, "DescribeFlowLogs", "flowLogSet", "list VPC flow logs");
  for (const Json& f : raw_logs) flow_logs.push_back(build_vpc_flow_log(f));
  std::map<std::string, std::string> vpc_of;
  co_await note_vpcs(ec2, flow_logs, "subnet", "DescribeSubnets", "SubnetId", "subnetSet", "subnetId", vpc_of);
  co_await note_vpcs(ec2, flow_logs, "interface", "DescribeNetworkInterfaces", "NetworkInterfaceId",
                     "networkInterfaceSet", "networkInterfaceId", vpc_of);

  // Several flow logs can write to one log group; the set makes that a single lookup. It also puts
  // the names in byte order, which decides which groups fall within the cap.
  std::set<std::string> groups;
  for (const auto& log : flow_logs) {
    if (log.log_group_name) groups.insert(*log.log_group_name);
  }
  std::map<std::string, std::pair<std::optional<std::int64_t>, std::optional<std::int32_t>>> sizes;
  std::size_t looked = 0;
  for (const std::string& group : groups) {
    // The count is compared before it is raised, so 25 groups are looked up and the loop ends at
    // the 26th. Flow logs of the remaining groups keep a null size and retention.
    if (looked++ == kLogGroupLookups) break;
    Json params = Json::object();
    params["logGroupNamePrefix"] = group;
    params["limit"] = 5;
    CallOutcome answer = co_await logs_call(logs, "DescribeLogGroups", std::move(params));
    if (!answer.ok()) continue;
    const Json* list = answer.value.is_object() && answer.value.contains("logGroups") ? &answer.value["logGroups"] : nullptr;
    if (!list || !list->is_array()) continue;
    for (const Json& g : *list) {
      // The request matches by prefix, so asking for "/flow" can also bring "/flow-dev". Only the
      // exact name may supply the size.
      if (!g.is_object() || g.value("logGroupName", Json()) != group) continue;
      std::optional<std::int64_t> stored;
      std::optional<std::int32_t> retention;
      // Each number is taken only when it is present as an integer; one can be missing without
      // losing the other.
      if (g.contains("storedBytes") && g["storedBytes"].is_number_integer()) stored = g["storedBytes"].get<std::int64_t>();
      if (g.contains("retentionInDays") && g["retentionInDays"].is_number_integer()) {
        retention = g["retentionInDays"].get<std::int32_t>();
      }
      sizes[group] = {stored, retention};
      break;
    }
  }
  // Sizes are copied in before the flow logs are moved into the per-VPC lists below.
  for (auto& log : flow_logs) {
    if (!log.log_group_name) continue;
    auto it = sizes.find(*log.log_group_name);
    if (it == sizes.end()) continue;
    log.stored_bytes = it->second.first;
    log.retention_days = it->second.second;
  }

  std::map<std::string, std::vector<VpcFlowLog>> by_vpc;
  for (auto& log : flow_logs) {
    std::optional<std::string> vpc;
    if (log.scope == "vpc") {
      vpc = log.resource_id;
    } else if (auto it = vpc_of.find(log.resource_id); it != vpc_of.end()) {
      vpc = it->second;
    }
    // This empties the entry in flow_logs, which must not be read after this loop.
    if (vpc) by_vpc[*vpc].push_back(std::move(log));
  }

  std::vector<CatalogVpc> listed;
  for (const Json& v : vpcs) {
    auto id = ec2::text(v, "vpcId");
    if (!id) continue;
    std::vector<VpcFlowLog> mine;
    // Takes the list out of the map. A VPC without flow logs keeps an empty one and is still
    // listed.
    if (auto it = by_vpc.find(*id); it != by_vpc.end()) mine = std::move(it->second);
    std::stable_sort(mine.begin(), mine.end(), is_catalog_sorted_before);
    Json logs_json = Json::array();
    for (const auto& log : mine) logs_json.push_back(flow_log_json(log));
    CatalogVpc c;
    c.id = *id;
    c.name = name_tag(v);
    c.has_logs = !mine.empty();
    c.record = Json::object();
    c.record["id"] = *id;
    c.record["name"] = ec2::or_null(c.name);
    c.record["cidrs"] = vpc_cidrs(v);
    c.record["isDefault"] = ec2::boolean(v, "isDefault").value_or(false);
    c.record["state"] = ec2::text(v, "state").value_or("");
    c.record["flowLogs"] = std::move(logs_json);
    listed.push_back(std::move(c));
  }
  // VPCs with flow logs come first, then named before unnamed, then by name. The id settles equal
  // names and orders the unnamed ones.
  std::stable_sort(listed.begin(), listed.end(), [](const CatalogVpc& a, const CatalogVpc& b) {
    if (a.has_logs != b.has_logs) return a.has_logs;
    if (a.name.has_value() != b.name.has_value()) return a.name.has_value();
    if (a.name && b.name && *a.name != *b.name) return *a.name < *b.name;
    return a.id < b.id;
  });
  Json out = Json::object();
  out["region"] = loaded.region;
  Json list = Json::array();
  for (auto& c : listed) list.push_back(std::move(c.record));
  out["vpcs"] = std::move(list);
  co_return out;
}

// Checks run from cheap to costly: the request itself, then the flow log as EC2 describes it, then
// the query text. StartQuery is called only when all have passed.
Task<Json> start_vpc_flow_query(std::string profile, std::string region, VpcFlowQueryRequest request,
                                const Clock& clock, aws::ConfigLoader base) {
  if (!is_flow_query_kind(request.kind)) throw UserError("Unknown flow log query.");
  if (!is_flow_log_id(request.flow_log_id)) throw UserError("Choose a valid flow log.");
  // The range runs from 5 minutes to 10080, which is seven days.
  if (request.range_minutes < 5 || request.range_minutes > 10080) throw UserError(std::string(kRangeText));
  // The limit is brought within the bounds of the kind instead of being refused, so this has to
  // follow the check of the kind.
  const std::uint32_t limit = settle_flow_limit(request.kind, request.limit);
  const VpcFlowFilters filters = request.filters.value_or(VpcFlowFilters{});
  if (auto issue = check_flow_filters(filters)) throw UserError(*issue);
  aws::LoadedConfig loaded = co_await flow_access(std::move(profile), std::move(region), std::move(base));
  const aws::ServiceClient ec2(loaded.config, aws::services::ec2);
  const aws::ServiceClient logs(loaded.config, aws::services::logs);
  Json params = Json::object();
  params["FlowLogId"] = Json::array({request.flow_log_id});
  Json answer = co_await flow_call(ec2, "DescribeFlowLogs", std::move(params), "read the flow log");
  const auto found = ec2::items(answer, "flowLogSet");
  if (found.empty()) throw UserError("Flow log not found in this region.");
  const VpcFlowLog log = build_vpc_flow_log(*found.front());
  // A flow log that the catalogue marks as not queryable is refused here with the same sentence,
  // since both read it from build_vpc_flow_log.
  if (log.query_issue) throw UserError(*log.query_issue);
  // A flow log without a query issue already has a group. This test keeps the dereferences below
  // valid without relying on that.
  if (!log.log_group_name) throw UserError(std::string(kNoLogGroupText));
  FlowQueryText text = build_flow_query(request.kind, log.fields, request.range_minutes, filters, limit);
  if (!text.ok) throw UserError(text.text);
  const auto now = std::chrono::floor<std::chrono::seconds>(clock.wall_now().time_since_epoch()).count();
  if (now < 0) throw UserError(std::string(kClockText));
  const std::int64_t end = now;
  // The product is made in 64 bits. A range of 60 minutes ending at 1700003600 starts 3600 seconds
  // earlier, at 1700000000.
  const std::int64_t start = end - 60 * static_cast<std::int64_t>(request.range_minutes);
  Json query = Json::object();
  query["logGroupName"] = *log.log_group_name;
  query["startTime"] = start;
  query["endTime"] = end;
  query["queryString"] = text.text;
  query["limit"] = limit;
  Json started = co_await flow_call(logs, "StartQuery", std::move(query), "start a Logs Insights query");
  const std::string id = started.is_object() && started.contains("queryId") && started["queryId"].is_string()
                             ? started["queryId"].get<std::string>()
                             : std::string();
  co_return query_started(id, text.text, *log.log_group_name, start, end, flow_bin_minutes(request.range_minutes));
}

Task<Json> get_vpc_flow_query_results(std::string profile, std::string region, std::string query_id,
                                      aws::ConfigLoader base) {
  // The id is checked first, so a malformed one is refused before any sign-in.
  if (!is_flow_query_id(query_id)) throw UserError(std::string(kBadQueryIdText));
  aws::LoadedConfig loaded = co_await flow_access(std::move(profile), std::move(region), std::move(base));
  const aws::ServiceClient logs(loaded.config, aws::services::logs);
  Json params = Json::object();
  params["queryId"] = query_id;
  Json answer = co_await flow_call(logs, "GetQueryResults", std::move(params), "read Logs Insights results");
  co_return flow_query_results(answer);
}

// Answers true when the service says it stopped the query and false when it says it did not, or
// when it rejects the request with an InvalidParameter error. Other failures are thrown as a
// UserError.
Task<Json> stop_vpc_flow_query(std::string profile, std::string region, std::string query_id, aws::ConfigLoader base) {
  if (!is_flow_query_id(query_id)) throw UserError(std::string(kBadQueryIdText));
  aws::LoadedConfig loaded = co_await flow_access(std::move(profile), std::move(region), std::move(base));
  const aws::ServiceClient logs(loaded.config, aws::services::logs);
  Json params = Json::object();
  params["queryId"] = query_id;
  CallOutcome outcome = co_await try_call(logs, "StopQuery", std::move(params));
  if (outcome.ok()) {
    const Json& v = outcome.value;
    // Only a boolean true counts; a missing or differently typed "success" gives false.
    co_return Json(v.is_object() && v.contains("success") && v["success"].is_boolean() && v["success"].get<bool>());
  }
  // The failure is held as an exception pointer, so it is thrown again here to learn its type.
  // Whatever does not return false falls out of the handlers to the one throw below.
  try {
    std::rethrow_exception(outcome.failure);
  } catch (const aws::AwsError& e) {
    if (e.full_text().find("InvalidParameter") != std::string::npos) co_return Json(false);
  } catch (...) {
  }
  throw UserError(flow_log_failure_text("stop the Logs Insights query", outcome.failure));
}

}  // namespace calderix::vpc
