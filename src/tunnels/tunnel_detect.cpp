/*
 * Finds the instances that could carry a tunnel to a destination and answers with a ranked JSON
 * list. The destination is read first, by a reader chosen by its kind; then come the online
 * instances, the session documents that allow it, the instance details and last the rules of both
 * sides' security groups. Later steps need the results of earlier ones, so the order matters. The
 * functions of reachability.cpp then judge and score each instance. The steps share one list of
 * notes: several reads turn a failure into a note and go on with less data, while a missing
 * database or cluster ends detection with a UserError.
 */
#include "tunnels/tunnel_detect.hpp"

#include <algorithm>
#include <functional>
#include <set>

#include <fmt/format.h>

#include "aws/call.hpp"
#include "aws/loaders.hpp"
#include "aws/services.hpp"
#include "core/errors.hpp"
#include "core/json/json.hpp"
#include "core/text/ascii.hpp"
#include "core/text/percent.hpp"
#include "tunnels/cache_destination.hpp"

namespace calderix::tunnels {

namespace {

// Caps the candidates. online_instances applies it only when it stops before the last page, so
// read_instances trims once more.
constexpr std::size_t kMostInstances = 200;
constexpr int kInstancePages = 10;
constexpr std::size_t kPerRequest = 100;
constexpr int kDocumentPages = 10;
// Each custom document costs a GetDocument call of its own, so this also bounds the number of
// requests.
constexpr std::size_t kMostDocuments = 50;
// Used when the database's description carries no readable port.
constexpr std::uint16_t kRdsPort = 5432;
constexpr std::uint16_t kMskPort = 9098;
constexpr std::string_view kStandardDocument = "AWS-StartPortForwardingSessionToRemoteHost";

using Notes = std::vector<std::string>;

// One client per service, all made for the same profile and region. detect_tunnel_candidates owns
// the set and lends it to the helpers by reference.
struct Clients {
  aws::ServiceClient ec2;
  aws::ServiceClient ssm;
  aws::ServiceClient rds;
  aws::ServiceClient kafka;
};

// Gives none for a missing key and for a value that is not a string, so numbers need port_text
// instead.
std::optional<std::string> text_of(const Json& j, std::string_view key) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// EC2 and query answers: a list that xml_to_json made an array, an object (one entry) or nothing.
std::vector<Json> items(const Json& j, std::string_view key) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return {};
  if (it->is_array()) return std::vector<Json>(it->begin(), it->end());
  // Some query answers wrap their entries once more: {"member": [a, b]} under the key yields a and
  // b, and a single wrapped entry yields a list of one.
  if (it->is_object() && it->contains("member")) return items(*it, "member");
  return {*it};
}

std::optional<std::int32_t> port_text(const Json& j, std::string_view key) {
  auto it = j.find(key);
  if (it == j.end()) return std::nullopt;
  if (it->is_number_integer()) return it->get<std::int32_t>();
  // Numbers from XML answers can arrive as text, so "5432" becomes 5432. Text that is no number,
  // or one too large for an int, makes std::stoi throw and ends as none.
  if (it->is_string()) {
    try {
      return std::stoi(it->get<std::string>());
    } catch (const std::exception&) {
    }
  }
  return std::nullopt;
}

// Fills the rule from EC2's XML names. An all-traffic rule has protocol "-1" and may come without
// ports; they then stay unset, which port_passes accepts for that protocol.
PermissionRule ec2_rule(const Json& p) {
  PermissionRule rule;
  rule.protocol = text_of(p, "ipProtocol").value_or("");
  for (const Json& r : items(p, "ipRanges"))
    if (auto cidr = text_of(r, "cidrIp")) rule.ipv4_ranges.push_back(*cidr);
  for (const Json& g : items(p, "groups"))
    if (auto id = text_of(g, "groupId")) rule.groups.push_back(*id);
  rule.from_port = port_text(p, "fromPort");
  rule.to_port = port_text(p, "toPort");
  rule.has_prefix_lists = !items(p, "prefixListIds").empty();
  return rule;
}

// Takes ids by value so that they live in the coroutine's own frame: the Valkey callback returns
// this task unfinished, and its own copy of the ids is gone by the time the task resumes.
Task<std::vector<Ipv4Network>> read_subnet_cidrs(const aws::ServiceClient& ec2, std::vector<std::string> ids, Notes& notes) {
  std::vector<Ipv4Network> out;
  // DescribeSubnets without ids would describe all subnets of the region, so an empty list must
  // not reach the call.
  if (ids.empty()) co_return out;
  Json params = Json::object();
  params["SubnetId"] = ids;
  auto answer = co_await aws::try_call(ec2, "DescribeSubnets", std::move(params),
                                       {"read the destination's subnets", "ec2:DescribeSubnets"});
  // An empty result is still usable: a destination without addresses or subnets can be matched by
  // a group reference, a prefix list or a /0 range.
  if (!answer.ok()) {
    notes.push_back(*answer.failure);
    co_return out;
  }
  for (const Json& s : items(answer.value, "subnetSet"))
    if (auto cidr = text_of(s, "cidrBlock"))
      if (auto network = parse_ipv4_cidr(*cidr)) out.push_back(*network);
  co_return out;
}

// The VpcSecurityGroupId of every VpcSecurityGroups entry of an RDS instance or cluster.
std::vector<std::string> vpc_security_groups(const Json& db) {
  std::vector<std::string> ids;
  for (const Json& g : items(db, "VpcSecurityGroups")) {
    // The fields may sit directly in the entry or one level down in a VpcSecurityGroupMembership
    // object; both shapes are read.
    const Json& m = g.contains("VpcSecurityGroupMembership") ? g["VpcSecurityGroupMembership"] : g;
    if (auto id = text_of(m, "VpcSecurityGroupId")) ids.push_back(*id);
  }
  return ids;
}

Task<DetectTarget> rds_target(const Clients& c, const DetectRequest& r, Notes& notes) {
  if (!r.resource) throw UserError("Choose the RDS database first.");
  DetectTarget t;
  Json params = Json::object();
  params["DBInstanceIdentifier"] = *r.resource;
  auto instances = co_await aws::try_call(c.rds, "DescribeDBInstances", std::move(params),
                                          {"describe the database", "rds:DescribeDBInstances"});
  // The identifier can name an instance or a cluster. Whatever the reason for a failure here, the
  // cluster lookup below is tried next, and this failure's text is dropped.
  if (instances.ok()) {
    const auto list = items(instances.value, "DBInstances");
    if (list.empty()) throw UserError("The database was not found.");
    // Depending on the shape of the answer, the entry is the database itself or an object holding
    // it under "DBInstance". One identifier was asked for, so the first entry is taken.
    const Json& db = list.front().contains("DBInstance") ? list.front()["DBInstance"] : list.front();
    const Json endpoint = db.value("Endpoint", Json::object());
    t.host = text_of(endpoint, "Address");
    t.port = static_cast<std::uint16_t>(port_text(endpoint, "Port").value_or(kRdsPort));
    t.security_groups = vpc_security_groups(db);
    // The subnet group supplies both the VPC and the subnets. The subnets' address blocks stand in
    // for the database's own address, which is not read.
    const Json group = db.value("DBSubnetGroup", Json::object());
    t.vpc_id = text_of(group, "VpcId");
    std::vector<std::string> subnets;
    for (const Json& s : items(group, "Subnets")) {
      const Json& m = s.contains("Subnet") ? s["Subnet"] : s;
      if (auto id = text_of(m, "SubnetIdentifier")) subnets.push_back(*id);
    }
    t.subnets = co_await read_subnet_cidrs(c.ec2, subnets, notes);
    co_return t;
  }
  Json cluster_params = Json::object();
  cluster_params["DBClusterIdentifier"] = *r.resource;
  // The action text names both permissions because this call is reached only after the instance
  // lookup has failed.
  const Json clusters = co_await aws::call(c.rds, "DescribeDBClusters", std::move(cluster_params),
                                           {"describe the database", "rds:DescribeDBInstances and rds:DescribeDBClusters"});
  const auto list = items(clusters, "DBClusters");
  if (list.empty()) throw UserError("The database was not found.");
  const Json& db = list.front().contains("DBCluster") ? list.front()["DBCluster"] : list.front();
  // A cluster gives its endpoint as plain text and its port beside it, unlike an instance. VPC and
  // subnets stay unset here; detect_tunnel_candidates later takes the VPC from the security
  // groups.
  t.host = text_of(db, "Endpoint");
  t.port = static_cast<std::uint16_t>(port_text(db, "Port").value_or(kRdsPort));
  t.security_groups = vpc_security_groups(db);
  co_return t;
}

Task<DetectTarget> msk_target(const Clients& c, const DetectRequest& r, Notes& notes) {
  if (!r.resource) throw UserError("Choose the MSK cluster first.");
  DetectTarget t;
  t.port = r.port.value_or(kMskPort);
  // The identifier goes into the path as one segment, so characters such as the slashes of an ARN
  // have to be escaped.
  const std::string cluster_path = percent_encode(*r.resource);
  Json described;
  try {
    aws::RestRequest request;
    request.path = "/api/v2/clusters/" + cluster_path;
    described = (co_await c.kafka.send(std::move(request))).json();
  } catch (...) {
    throw UserError(aws::failure_text(std::current_exception(), {"describe the MSK cluster", "kafka:DescribeClusterV2"}));
  }
  const auto info = described.find("clusterInfo");
  if (info == described.end() || !info->is_object()) throw UserError("The cluster was not found.");
  std::vector<std::string> subnets;
  const Json provisioned = info->value("provisioned", Json::object());
  const Json serverless = info->value("serverless", Json::object());
  // Provisioned and serverless clusters keep their subnets and groups under different names. For a
  // serverless one the first VPC configuration is used.
  if (provisioned.contains("brokerNodeGroupInfo")) {
    const Json& group = provisioned["brokerNodeGroupInfo"];
    for (const Json& s : group.value("clientSubnets", Json::array())) subnets.push_back(s.get<std::string>());
    for (const Json& g : group.value("securityGroups", Json::array())) t.security_groups.push_back(g.get<std::string>());
  } else if (serverless.contains("vpcConfigs") && !serverless["vpcConfigs"].empty()) {
    const Json& vpc = serverless["vpcConfigs"][0];
    for (const Json& s : vpc.value("subnetIds", Json::array())) subnets.push_back(s.get<std::string>());
    for (const Json& g : vpc.value("securityGroupIds", Json::array())) t.security_groups.push_back(g.get<std::string>());
  }
  // The broker list only refines the check. If it cannot be read, a note says so, addresses
  // gathered up to then are kept, and the subnets read below can stand in when there are none.
  try {
    aws::RestRequest request;
    request.path = "/v1/clusters/" + cluster_path + "/nodes";
    const Json nodes = (co_await c.kafka.send(std::move(request))).json();
    for (const Json& node : nodes.value("nodeInfoList", Json::array())) {
      const auto broker = node.find("brokerNodeInfo");
      if (broker == node.end() || !broker->is_object()) continue;
      // Exact broker addresses take precedence over the subnets in rule_allows_peer.
      if (auto address = text_of(*broker, "clientVpcIpAddress"))
        if (auto ip = parse_ipv4(*address)) t.addresses.push_back(*ip);
      const Json endpoints = broker->value("endpoints", Json::array());
      // The first broker endpoint found becomes the destination's host, which the session
      // documents are checked against.
      if (!t.host && !endpoints.empty() && endpoints[0].is_string()) t.host = ascii_lower(endpoints[0].get<std::string>());
    }
  } catch (...) {
    notes.push_back(aws::failure_text(std::current_exception(), {"list the cluster's brokers", "kafka:ListNodes"}));
  }
  t.subnets = co_await read_subnet_cidrs(c.ec2, subnets, notes);
  co_return t;
}

Task<DetectTarget> custom_target(const Clients& c, const DetectRequest& r, Notes& notes) {
  if (!r.host) throw UserError("Enter the destination host.");
  if (!r.port || *r.port == 0) throw UserError("Enter the destination port.");
  if (!is_forward_host(*r.host)) throw UserError("The destination must be a host name or IPv4 address.");
  DetectTarget t;
  t.host = *r.host;
  t.port = *r.port;
  // A host name ends the lookup early. VPC and groups stay empty, so judge_candidate answers
  // Unknown for each instance, while host and port still serve the document check.
  const auto address = parse_ipv4(*r.host);
  if (!address) {
    notes.emplace_back("The destination is a host name; Calderix cannot resolve it inside the VPC, so it cannot check the "
                       "path. Use an IP address for a full check.");
    co_return t;
  }
  t.addresses.push_back(*address);
  Json params = Json::object();
  // Security groups belong to network interfaces, so the interface that holds the address supplies
  // both the groups and the VPC.
  params["Filter"] = Json::array({Json{{"Name", "addresses.private-ip-address"}, {"Value", Json::array({*r.host})}}});
  const Json answer = co_await aws::call(c.ec2, "DescribeNetworkInterfaces", std::move(params),
                                         {"look up the destination's network interface", "ec2:DescribeNetworkInterfaces"});
  const auto interfaces = items(answer, "networkInterfaceSet");
  // An address without an interface in this account is not an error: the target goes on without
  // groups and its candidates end as Unknown.
  if (interfaces.empty()) {
    notes.emplace_back("No network interface in this account has that address, so its security groups cannot be read.");
    co_return t;
  }
  t.vpc_id = text_of(interfaces.front(), "vpcId");
  for (const Json& g : items(interfaces.front(), "groupSet"))
    if (auto id = text_of(g, "groupId")) t.security_groups.push_back(*id);
  co_return t;
}

Task<std::vector<std::string>> online_instances(const Clients& c, Notes& notes) {
  std::vector<std::string> ids;
  Json params = Json::object();
  params["Filters"] = Json::array({Json{{"Key", "PingStatus"}, {"Values", Json::array({"Online"})}}});
  params["MaxResults"] = 50;
  for (int page = 1;; ++page) {
    const Json answer = co_await aws::call(c.ssm, "DescribeInstanceInformation", params,
                                           {"list SSM-managed instances", "ssm:DescribeInstanceInformation"});
    // Systems Manager also lists machines outside EC2, with ids that start with "mi-". They are
    // left out because DescribeInstances does not know them.
    for (const Json& info : answer.value("InstanceInformationList", Json::array()))
      if (auto id = text_of(info, "InstanceId"); id && id->starts_with("i-")) ids.push_back(*id);
    const auto token = text_of(answer, "NextToken");
    if (!token) break;
    // Tested only while a further page exists, so a list that ends exactly at the cap gets no
    // note. With 50 entries a page, the page limit stops the loop after at most 500 entries, even
    // if few of them were EC2 instances.
    if (ids.size() >= kMostInstances || page >= kInstancePages) {
      notes.push_back(fmt::format("Only the first {} online instances are shown.", std::min(ids.size(), kMostInstances)));
      if (ids.size() > kMostInstances) ids.resize(kMostInstances);
      break;
    }
    params["NextToken"] = *token;
  }
  co_return ids;
}

Task<std::vector<std::string>> allowing_documents(const Clients& c, const DetectTarget& target, Notes& notes) {
  std::vector<std::string> documents;
  Json standard = Json::object();
  standard["Name"] = kStandardDocument;
  const auto described = co_await aws::try_call(c.ssm, "DescribeDocument", std::move(standard),
                                                {"read the session document", "ssm:DescribeDocument"});
  // Only the InvalidDocument code rules the standard document out. Another failure, such as a
  // denied ssm:DescribeDocument, says nothing about whether it exists, so it stays in the list.
  if (described.ok() || described.code != "InvalidDocument") documents.emplace_back(kStandardDocument);

  std::vector<std::string> names;
  Json params = Json::object();
  // Restricts the search to Session documents that this account owns; the standard one was dealt
  // with above.
  params["Filters"] = Json::array({Json{{"Key", "Owner"}, {"Values", Json::array({"Self"})}},
                                   Json{{"Key", "DocumentType"}, {"Values", Json::array({"Session"})}}});
  for (int page = 1; page <= kDocumentPages; ++page) {
    const auto answer = co_await aws::try_call(c.ssm, "ListDocuments", params,
                                               {"list session documents", "ssm:ListDocuments"});
    if (!answer.ok()) {
      notes.push_back("Custom session documents were not checked. " + *answer.failure);
      // Names from earlier pages are dropped too, so the note that custom documents were not
      // checked holds for all of them.
      names.clear();
      break;
    }
    for (const Json& d : answer.value.value("DocumentIdentifiers", Json::array()))
      if (auto name = text_of(d, "Name")) names.push_back(*name);
    const auto token = text_of(answer.value, "NextToken");
    if (!token) break;
    params["NextToken"] = *token;
  }
  if (names.size() > kMostDocuments) names.resize(kMostDocuments);
  for (const auto& name : names) {
    Json get = Json::object();
    get["Name"] = name;
    get["DocumentFormat"] = "JSON";
    const auto answer = co_await aws::try_call(c.ssm, "GetDocument", std::move(get),
                                               {"read the session document", "ssm:GetDocument"});
    const auto content = answer.ok() ? text_of(answer.value, "Content") : std::nullopt;
    // A document that cannot be fetched is passed over without a note and does not count as
    // usable.
    if (!content) continue;
    const auto targets = document_targets(*content);
    // An unknown host is compared as empty text, so a document that accepts any host can still
    // qualify on its port.
    if (targets && document_allows(*targets, target.host.value_or(""), target.port)) documents.push_back(name);
  }
  co_return documents;
}

// Calls an EC2 operation for the ids in groups of 100, in order, handing each answer's `key`
// items to `take`; a failing group becomes a note and the remaining groups are not requested.
Task<void> for_id_groups(const aws::ServiceClient& ec2, std::string_view operation, const char* id_param,
                         const std::vector<std::string>& ids, const char* key, aws::Action action, Notes& notes,
                         const std::function<void(const Json&)>& take) {
  // 250 ids go out as 0-99, 100-199 and 200-249. An empty list sends no request, which matters
  // because EC2 answers a describe call without ids with everything it has.
  for (std::size_t at = 0; at < ids.size(); at += kPerRequest) {
    const auto end = ids.begin() + static_cast<std::ptrdiff_t>(std::min(ids.size(), at + kPerRequest));
    Json params = Json::object();
    params[id_param] = std::vector<std::string>(ids.begin() + static_cast<std::ptrdiff_t>(at), end);
    const auto answer = co_await aws::try_call(ec2, operation, std::move(params), action);
    // Items handed over from earlier groups stay with the caller, so a failure leaves a partial
    // result rather than none.
    if (!answer.ok()) {
      notes.push_back(*answer.failure);
      co_return;
    }
    for (const Json& item : items(answer.value, key)) take(item);
  }
}

Task<std::vector<BastionCandidate>> read_instances(const Clients& c, const std::vector<std::string>& ids, Notes& notes) {
  std::vector<BastionCandidate> out;
  co_await for_id_groups(c.ec2, "DescribeInstances", "InstanceId", ids, "reservationSet",
                         {"read the instances", "ec2:DescribeInstances"}, notes, [&](const Json& reservation) {
                           for (const Json& i : items(reservation, "instancesSet")) {
                             // An instance without a state compares unequal as well and is
                             // skipped.
                             if (text_of(i.value("instanceState", Json::object()), "name") != "running") continue;
                             BastionCandidate b;
                             b.instance_id = text_of(i, "instanceId").value_or("");
                             for (const Json& tag : items(i, "tagSet"))
                               if (text_of(tag, "key") == "Name") b.name = text_of(tag, "value");
                             b.private_ip = text_of(i, "privateIpAddress");
                             b.vpc_id = text_of(i, "vpcId");
                             b.instance_type = text_of(i, "instanceType");
                             for (const Json& g : items(i, "groupSet"))
                               if (auto id = text_of(g, "groupId")) b.security_groups.push_back(*id);
                             out.push_back(std::move(b));
                           }
                         });
  // Needed because online_instances can return more than the cap when its last page passes it.
  if (out.size() > kMostInstances) out.resize(kMostInstances);
  co_return out;
}

Task<GroupRulesMap> read_groups(const Clients& c, const std::set<std::string>& ids, Notes& notes) {
  GroupRulesMap rules;
  // The temporary id vector and the lambda are passed by reference and live until this co_await
  // expression ends. Storing the task and awaiting it in a later statement would leave both
  // dangling.
  co_await for_id_groups(c.ec2, "DescribeSecurityGroups", "GroupId", std::vector<std::string>(ids.begin(), ids.end()),
                         "securityGroupInfo", {"read security groups", "ec2:DescribeSecurityGroups"}, notes,
                         [&](const Json& g) {
                           GroupRules group;
                           for (const Json& p : items(g, "ipPermissions")) group.inbound.push_back(ec2_rule(p));
                           for (const Json& p : items(g, "ipPermissionsEgress")) group.outbound.push_back(ec2_rule(p));
                           group.vpc_id = text_of(g, "vpcId");
                           // Groups whose request failed have no entry here, and rules_allow and
                           // bastion_score then treat them as having no rules.
                           if (auto id = text_of(g, "groupId")) rules[*id] = std::move(group);
                         });
  co_return rules;
}

Json optional_text(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }

}  // namespace

void order_candidates(std::vector<JudgedCandidate>& candidates) {
  std::stable_sort(candidates.begin(), candidates.end(), [](const JudgedCandidate& a, const JudgedCandidate& b) {
    // Relies on the order of the Verdict enumerators: Ready, Blocked, NoDocument, Unknown.
    // Reordering the enum would reorder the answer.
    if (a.judgement.verdict != b.judgement.verdict) return a.judgement.verdict < b.judgement.verdict;
    if (a.score.score != b.score.score) return a.score.score > b.score.score;
    if (a.instance.name != b.instance.name) return a.instance.name < b.instance.name;  // none first
    // The instance id breaks the last ties, so equal candidates do not depend on the order in
    // which AWS listed them.
    return a.instance.instance_id < b.instance.instance_id;
  });
}

// The request is taken by value and the clients and notes are locals, so they all live in this
// coroutine's frame and the references lent to the helpers stay valid while they are awaited.
Task<Json> detect_tunnel_candidates(DetectRequest r) {
  auto [ec2, region] = co_await aws::ec2_client(r.profile, r.region);
  auto ssm = co_await aws::service_client(aws::services::ssm, r.profile, r.region);
  auto rds = co_await aws::service_client(aws::services::rds, r.profile, r.region);
  auto kafka = co_await aws::msk_client(r.profile, r.region);
  const Clients c{std::move(ec2), std::move(ssm.first), std::move(rds.first), std::move(kafka.first)};
  Notes notes;

  DetectTarget target;
  switch (r.kind) {
    case TargetKind::Rds: target = co_await rds_target(c, r, notes); break;
    case TargetKind::Msk: target = co_await msk_target(c, r, notes); break;
    case TargetKind::Valkey:
      target = co_await cache_destination(r, notes, [&c, &notes](std::vector<std::string> ids) {
        return read_subnet_cidrs(c.ec2, std::move(ids), notes);
      });
      break;
    case TargetKind::Custom: target = co_await custom_target(c, r, notes); break;
  }

  const auto online = co_await online_instances(c, notes);
  const auto documents = co_await allowing_documents(c, target, notes);
  const auto instances = co_await read_instances(c, online, notes);
  // Collects the groups of both sides in a set, so a group shared by several instances or by the
  // destination is requested once.
  std::set<std::string> group_ids(target.security_groups.begin(), target.security_groups.end());
  for (const auto& i : instances) group_ids.insert(i.security_groups.begin(), i.security_groups.end());
  const GroupRulesMap rules = co_await read_groups(c, group_ids, notes);
  // RDS clusters and MSK clusters arrive without a VPC. A security group belongs to one VPC, so
  // the first group that was read supplies it. This has to happen before judging, since
  // judge_candidate answers Unknown without a VPC.
  if (!target.vpc_id) {
    for (const auto& id : target.security_groups) {
      auto it = rules.find(id);
      if (it != rules.end() && it->second.vpc_id) {
        target.vpc_id = it->second.vpc_id;
        break;
      }
    }
  }
  if (online.empty()) notes.emplace_back("No instance in this account and region is online in Systems Manager.");

  std::vector<JudgedCandidate> judged;
  // The documents were matched against the destination alone, so the same count applies to each
  // instance.
  for (const auto& i : instances)
    judged.push_back({i, judge_candidate(i, target, rules, documents.size()), bastion_score(i, rules)});
  order_candidates(judged);

  Json candidates = Json::array();
  for (const auto& j : judged) {
    Json b = Json::object();
    b["instanceId"] = j.instance.instance_id;
    b["name"] = optional_text(j.instance.name);
    b["privateIp"] = optional_text(j.instance.private_ip);
    b["vpcId"] = optional_text(j.instance.vpc_id);
    b["instanceType"] = optional_text(j.instance.instance_type);
    b["securityGroups"] = j.instance.security_groups;
    b["verdict"] = std::string(verdict_word(j.judgement.verdict));
    b["reason"] = j.judgement.reason;
    b["documents"] = documents;
    b["hints"] = j.score.hints;
    candidates.push_back(std::move(b));
  }
  // std::unique removes only neighbouring duplicates, so the notes are sorted first. They
  // therefore appear in alphabetical order, not in the order they arose.
  std::sort(notes.begin(), notes.end());
  notes.erase(std::unique(notes.begin(), notes.end()), notes.end());
  Json t = Json::object();
  t["host"] = optional_text(target.host);
  t["port"] = target.port;
  t["vpcId"] = optional_text(target.vpc_id);
  t["securityGroups"] = target.security_groups;
  Json out = Json::object();
  out["target"] = std::move(t);
  out["candidates"] = std::move(candidates);
  out["notes"] = std::move(notes);
  co_return out;
}

}  // namespace calderix::tunnels
