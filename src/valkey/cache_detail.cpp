/*
 * Builds the JSON detail of one cache from several ElastiCache listings. describe_valkey_cache
 * reads users and user groups first, then follows either the serverless or the replication group
 * path. Both paths start from the cache's summary, add a full set of empty detail fields and
 * overwrite those they can fill, so the two kinds share one shape. The small readers above it turn
 * absent or malformed fields into null or none instead of throwing. Failing to read the cache
 * itself ends the call with a UserError, while failing to read its member clusters is reported
 * inside the result.
 */
#include "valkey/cache_detail.hpp"

#include <algorithm>
#include <map>
#include <boost/asio/experimental/awaitable_operators.hpp>

#include "core/codec/codec.hpp"
#include "core/errors.hpp"
#include "core/text/time_text.hpp"
#include "valkey/cache_summary.hpp"
#include "valkey/elasticache_describe.hpp"

namespace calderix::valkey {

namespace {

constexpr char kBadCacheId[] = "That is not an ElastiCache cache id. Refresh the cache list and try again.";
constexpr char kCacheNotFound[] = "The cache was not found. Refresh the cache list.";
constexpr char kNotValkey[] = "This is not a Valkey or Redis OSS cache.";

Json detail_text(const Json& record, std::string_view key) {
  auto v = text_field(record, key);
  return v ? Json(*v) : Json(nullptr);
}

// Takes a JSON boolean or the exact strings "true" and "false". Anything else, "True" included, is
// none, so callers can tell unknown from false.
std::optional<bool> detail_bool(const Json& record, std::string_view key) {
  if (!record.is_object() || !record.contains(key)) return std::nullopt;
  const auto& v = record[std::string(key)];
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_string()) {
    if (v == "true") return true;
    if (v == "false") return false;
  }
  return std::nullopt;
}

// A JSON integer passes through unchanged. A string has to be a number to its last character and
// fit 32 bits: "7" gives 7, while "7d" gives null because one of its two characters was used.
Json detail_int(const Json& record, std::string_view key) {
  if (!record.is_object() || !record.contains(key)) return nullptr;
  const auto& v = record[std::string(key)];
  if (v.is_number_integer()) return v;
  if (v.is_string()) {
    try {
      std::size_t used = 0;
      const auto n = std::stoll(v.get<std::string>(), &used);
      if (used == v.get<std::string>().size() && n >= INT32_MIN && n <= INT32_MAX) return n;
    } catch (const std::exception&) {
    }
  }
  return nullptr;
}

// Gives milliseconds, or null when the field is absent or is not a time that parse_iso8601_ms can
// read.
Json detail_time(const Json& record, std::string_view key) {
  auto text = text_field(record, key);
  if (!text) return nullptr;
  auto ms = parse_iso8601_ms(*text);
  return ms ? Json(*ms) : Json(nullptr);
}

Json detail_endpoint(const std::optional<CacheEndpoint>& e) {
  if (!e) return nullptr;
  Json j = Json::object();
  j["host"] = e->host;
  j["port"] = e->port;
  return j;
}

// The pointer refers into record, so it must not outlive it. The contains check has to come first,
// because indexing a const record cannot add a missing key.
const Json* detail_member(const Json& record, std::string_view key) {
  if (!record.is_object() || !record.contains(key)) return nullptr;
  return &record[std::string(key)];
}

// Needs both listings. If either holds a failure text, the result is none and the summary is built
// without knowledge of the users' authentication, rather than the whole call failing.
std::optional<UserGroupAuth> detail_auth(const Listing& users, const Listing& groups) {
  const auto* u = std::get_if<std::vector<Json>>(&users);
  const auto* g = std::get_if<std::vector<Json>>(&groups);
  if (!u || !g) return std::nullopt;
  return user_group_auth(*u, *g);
}

Json detail_summary(const CacheSummary& s) { return codec::write(s); }

// Has to run before the real values are set, since it overwrites these keys. Most start as null or
// an empty list; authTokenEnabled starts as false.
void add_empty_detail(Json& d) {
  d["transitEncryptionMode"] = nullptr;
  d["atRestEncryption"] = nullptr;
  d["authTokenEnabled"] = false;
  d["securityGroups"] = Json::array();
  d["subnetGroup"] = nullptr;
  d["subnetIds"] = Json::array();
  d["nodes"] = Json::array();
  d["logDelivery"] = Json::array();
  d["multiAz"] = nullptr;
  d["automaticFailover"] = nullptr;
  d["snapshotRetentionDays"] = nullptr;
  d["createdMs"] = nullptr;
  d["nodesError"] = nullptr;
}

Json detail_texts(const Json* list, std::string_view item) {
  Json out = Json::array();
  // Entries that are not strings are skipped, so the result can be shorter than the list.
  for (const Json* v : list_items(list, item)) {
    if (v->is_string()) out.push_back(*v);
  }
  return out;
}

}  // namespace

bool is_valid_cache_id(std::string_view id) {
  if (id.empty() || id.size() > 255) return false;
  return std::ranges::all_of(id, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
  });
}

// A kind other than "serverless" is handled as a replication group. Users, user groups and member
// clusters may fail to list without ending the call; a bad id, an unknown cache or one without a
// summary throws UserError.
Task<Json> describe_valkey_cache(std::string profile, std::string region, std::string id, std::string kind,
                                 aws::ConfigLoader base) {
  using namespace asio::experimental::awaitable_operators;
  // Checked before the client is made, so a malformed id never reaches ElastiCache.
  if (!is_valid_cache_id(id)) throw UserError(kBadCacheId);
  auto [client, resolved] = co_await aws::elasticache_client(std::move(profile), std::move(region), std::move(base));
  // The && operator runs both listings concurrently and resumes when both are done. A failure held
  // in a Listing is an ordinary value here and does not cancel the other.
  auto [users, groups] = co_await (describe_all_users(client) && describe_all_user_groups(client, std::nullopt));
  const auto auth = detail_auth(users, groups);

  if (kind == "serverless") {
    auto found = co_await describe_all_serverless_caches(client, id);
    if (auto* failure = std::get_if<std::string>(&found)) throw UserError(*failure);
    const auto& caches = std::get<std::vector<Json>>(found);
    if (caches.empty()) throw UserError(kCacheNotFound);
    // A reference into found, which therefore has to stay alive until the JSON is complete.
    const auto& cache = caches.front();
    auto summary = serverless_cache_summary(cache, auth);
    if (!summary) throw UserError(kNotValkey);
    Json d = detail_summary(*summary);
    add_empty_detail(d);
    // Set as constants for a serverless cache, not read from its record. Fields left alone below,
    // such as nodes and subnetGroup, keep their empty values.
    d["transitEncryptionMode"] = "required";
    d["atRestEncryption"] = true;
    d["securityGroups"] = detail_texts(detail_member(cache, "SecurityGroupIds"), "SecurityGroupId");
    d["subnetIds"] = detail_texts(detail_member(cache, "SubnetIds"), "SubnetId");
    d["snapshotRetentionDays"] = detail_int(cache, "SnapshotRetentionLimit");
    d["createdMs"] = detail_time(cache, "CreateTime");
    co_return d;
  }

  auto found = co_await describe_all_replication_groups(client, id);
  if (auto* failure = std::get_if<std::string>(&found)) throw UserError(*failure);
  const auto& list = std::get<std::vector<Json>>(found);
  if (list.empty()) throw UserError(kCacheNotFound);
  const auto& group = list.front();
  // The cluster listing below is not given the group's id, so these ids pick out the clusters that
  // belong to this group.
  std::vector<std::string> member_set;
  for (const Json* m : list_items(detail_member(group, "MemberClusters"), "ClusterId")) {
    if (m->is_string()) member_set.push_back(m->get<std::string>());
  }
  auto clusters_read = co_await describe_all_cache_clusters(client, true);
  std::optional<std::string> nodes_error;
  std::vector<Json> members;
  if (auto* failure = std::get_if<std::string>(&clusters_read)) {
    // members stays empty in this case, so nodes and securityGroups come out empty and subnetGroup
    // null, with nodesError telling why.
    nodes_error = *failure;
  } else {
    for (const auto& c : std::get<std::vector<Json>>(clusters_read)) {
      auto cid = text_field(c, "CacheClusterId");
      if (cid && std::ranges::find(member_set, *cid) != member_set.end()) members.push_back(c);
    }
  }
  // The engine versions come from the member clusters, so this has to wait until members is
  // filled.
  auto summary = replication_group_summary(group, cluster_engine_versions(members), auth);
  if (!summary) throw UserError(kNotValkey);

  // Cluster id to (role, endpoint), later members replacing earlier ones.
  std::map<std::string, std::pair<std::optional<std::string>, std::optional<CacheEndpoint>>> roles;
  for (const Json* ng : list_items(detail_member(group, "NodeGroups"), "NodeGroup")) {
    for (const Json* m : list_items(detail_member(*ng, "NodeGroupMembers"), "NodeGroupMember")) {
      auto cid = text_field(*m, "CacheClusterId");
      if (!cid) continue;
      // Either half may be none: a member without a role or a read endpoint still gets an entry,
      // and the endpoint is then sought in its cluster record below.
      roles[*cid] = {text_field(*m, "CurrentRole"), endpoint_host_port(detail_member(*m, "ReadEndpoint"))};
    }
  }
  struct Node {
    std::string id;
    std::optional<std::string> role;
    Json json;
  };
  std::vector<Node> nodes;
  Json security_groups = Json::array();
  std::optional<std::string> subnet_group;
  for (const auto& c : members) {
    Node n;
    // The dereference holds because members only takes records whose CacheClusterId was found.
    n.id = *text_field(c, "CacheClusterId");
    std::optional<CacheEndpoint> endpoint;
    if (auto it = roles.find(n.id); it != roles.end()) {
      n.role = it->second.first;
      endpoint = it->second.second;
    }
    // Falls back to the cluster's first cache node when the node groups gave no read endpoint. If
    // that has none either, the endpoint is null.
    if (!endpoint) {
      const auto cache_nodes = list_items(detail_member(c, "CacheNodes"), "CacheNode");
      if (!cache_nodes.empty()) endpoint = endpoint_host_port(detail_member(*cache_nodes.front(), "Endpoint"));
    }
    n.json = Json::object();
    n.json["id"] = n.id;
    n.json["role"] = n.role ? Json(*n.role) : Json(nullptr);
    n.json["endpoint"] = detail_endpoint(endpoint);
    n.json["availabilityZone"] = detail_text(c, "PreferredAvailabilityZone");
    n.json["status"] = detail_text(c, "CacheClusterStatus");
    for (const Json* sg : list_items(detail_member(c, "SecurityGroups"), "member")) {
      auto sid = text_field(*sg, "SecurityGroupId");
      // Members often share security groups, so an id is added once, at the place where it was
      // first seen.
      if (sid && std::ranges::find(security_groups, Json(*sid)) == security_groups.end()) security_groups.push_back(*sid);
    }
    // Taken from the first member that names one; later members do not change it.
    if (!subnet_group) subnet_group = text_field(c, "CacheSubnetGroupName");
    nodes.push_back(std::move(n));
  }
  // Orders by role text, then by id. A missing role counts as "z" and sorts after "primary" and
  // "replica": b replica, c primary and a without a role come out as c, b, a.
  std::stable_sort(nodes.begin(), nodes.end(), [](const Node& a, const Node& b) {
    const auto ra = a.role.value_or("z"), rb = b.role.value_or("z");
    return ra != rb ? ra < rb : a.id < b.id;
  });

  Json d = detail_summary(*summary);
  add_empty_detail(d);
  d["transitEncryptionMode"] = detail_text(group, "TransitEncryptionMode");
  // An unknown at-rest setting stays null, while an unknown auth token setting below is reported
  // as false.
  const auto at_rest = detail_bool(group, "AtRestEncryptionEnabled");
  d["atRestEncryption"] = at_rest ? Json(*at_rest) : Json(nullptr);
  d["authTokenEnabled"] = detail_bool(group, "AuthTokenEnabled").value_or(false);
  d["securityGroups"] = std::move(security_groups);
  d["subnetGroup"] = subnet_group ? Json(*subnet_group) : Json(nullptr);
  Json node_list = Json::array();
  for (auto& n : nodes) node_list.push_back(std::move(n.json));
  d["nodes"] = std::move(node_list);
  Json logs = Json::array();
  for (const Json* l : list_items(detail_member(group, "LogDeliveryConfigurations"), "LogDeliveryConfiguration")) {
    Json e = Json::object();
    e["logType"] = detail_text(*l, "LogType");
    e["destinationType"] = detail_text(*l, "DestinationType");
    // The CloudWatch log group is tried first and the Firehose stream only if that gave nothing;
    // with neither, the entry is kept with a null destination.
    std::optional<std::string> destination;
    if (const auto* details = detail_member(*l, "DestinationDetails")) {
      if (const auto* cw = detail_member(*details, "CloudWatchLogsDetails")) destination = text_field(*cw, "LogGroup");
      if (!destination) {
        if (const auto* kf = detail_member(*details, "KinesisFirehoseDetails")) destination = text_field(*kf, "DeliveryStream");
      }
    }
    e["destination"] = destination ? Json(*destination) : Json(nullptr);
    e["status"] = detail_text(*l, "Status");
    logs.push_back(std::move(e));
  }
  d["logDelivery"] = std::move(logs);
  d["multiAz"] = detail_text(group, "MultiAZ");
  d["automaticFailover"] = detail_text(group, "AutomaticFailover");
  d["snapshotRetentionDays"] = detail_int(group, "SnapshotRetentionLimit");
  d["createdMs"] = detail_time(group, "ReplicationGroupCreateTime");
  d["nodesError"] = nodes_error ? Json(*nodes_error) : Json(nullptr);
  co_return d;
}

}  // namespace calderix::valkey
