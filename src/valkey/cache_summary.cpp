/*
 * Reads loosely typed describe records field by field and turns what is absent or malformed into a
 * default, an empty optional or no summary at all. The functions share no state; they are chained
 * by their arguments. cluster_engine_versions and user_group_auth first build lookup maps from
 * whole lists, and the two summary functions then consult those maps for each cache.
 */
#include "valkey/cache_summary.hpp"

#include "core/text/ascii.hpp"
#include "valkey/elasticache_describe.hpp"

namespace calderix::valkey {

namespace {

bool flag(const Json& record, std::string_view key) { return text_field(record, key) == "true"; }

// An absent key and a JSON null both give nullptr. The pointer leads into the record, so it is
// valid only while the record lives unchanged.
const Json* field(const Json& record, std::string_view key) {
  if (!record.is_object()) return nullptr;
  auto it = record.find(key);
  return it == record.end() || it->is_null() ? nullptr : &*it;
}

std::vector<std::string> texts_of(const Json* list, std::string_view item) {
  std::vector<std::string> out;
  for (const Json* v : list_items(list, item)) {
    if (v->is_string()) out.push_back(v->get<std::string>());
  }
  return out;
}

// A record without an engine counts as "redis", but an empty text is refused. "Valkey" gives
// "valkey"; "memcached" gives none, which keeps that cache out of the list.
std::optional<std::string> engine_of(const Json& record) {
  std::string engine = text_field(record, "Engine").value_or("redis");
  if (engine.empty()) return std::nullopt;
  engine = ascii_lower(engine);
  if (engine != "redis" && engine != "valkey") return std::nullopt;
  return engine;
}

struct Kinds {
  bool iam = false;
  bool password = false;
};
// Adds to the kinds passed in and never clears one, so a caller can fold several user groups into
// one result.
Kinds kinds_of(const std::vector<std::string>& texts, Kinds k = {}) {
  for (const auto& t : texts) {
    k.iam = k.iam || t == "iam";
    k.password = k.password || t == "password";
  }
  return k;
}

// Types other than "iam" and "password", such as "no-password" or "unknown", set no flag and so
// end as "none".
std::string users_mode(Kinds k) {
  if (k.iam && k.password) return "mixed";
  if (k.iam) return "iam";
  if (k.password) return "password";
  return "none";
}

std::optional<std::string> non_empty(std::optional<std::string> text) {
  if (text && text->empty()) return std::nullopt;
  return text;
}

}  // namespace

// The length limit comes before std::stoul, so the number cannot overflow: at most 99999 reaches
// the range test. "6379" is accepted, "65536" fails the range test, and "+6379" or "63 79" fails
// the digit test.
std::optional<CacheEndpoint> endpoint_host_port(const Json* endpoint) {
  if (!endpoint || !endpoint->is_object()) return std::nullopt;
  auto address = text_field(*endpoint, "Address");
  auto port = text_field(*endpoint, "Port");
  if (!address || !port || port->empty() || port->size() > 5) return std::nullopt;
  for (char c : *port) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  const auto n = std::stoul(*port);
  if (n > 65535) return std::nullopt;
  return CacheEndpoint{ascii_lower(*address), static_cast<std::uint16_t>(n)};
}

// Primary first, reader second. A configuration endpoint wins and leaves the reader empty;
// otherwise both come from the first node group alone, and each may be missing by itself.
std::pair<std::optional<CacheEndpoint>, std::optional<CacheEndpoint>> replication_group_endpoints(const Json& group) {
  if (auto configuration = endpoint_host_port(field(group, "ConfigurationEndpoint"))) return {configuration, std::nullopt};
  const auto node_groups = list_items(field(group, "NodeGroups"), "NodeGroup");
  if (node_groups.empty()) return {};
  const Json& first = *node_groups.front();
  return {endpoint_host_port(field(first, "PrimaryEndpoint")), endpoint_host_port(field(first, "ReaderEndpoint"))};
}

std::string user_auth_type_text(const Json& user) {
  const Json* authentication = field(user, "Authentication");
  if (!authentication) return "unknown";
  return text_field(*authentication, "Type").value_or("unknown");
}

std::optional<CacheSummary> replication_group_summary(const Json& group, const EngineVersions& versions,
                                                      const std::optional<UserGroupAuth>& auth) {
  auto engine = engine_of(group);
  if (!engine) return std::nullopt;
  CacheSummary s;
  s.engine = *engine;
  std::tie(s.primary, s.reader) = replication_group_endpoints(group);
  s.userGroupIds = texts_of(field(group, "UserGroupIds"), "member");
  const bool token = flag(group, "AuthTokenEnabled");
  if (s.userGroupIds.empty()) {
    s.auth = token ? "token" : "none";
  } else if (!auth) {
    s.auth = "users";
  } else {
    // Kinds add up over all the cache's groups; a group missing from the map adds nothing. Users
    // of types "iam" and "password" give "mixed", and so does a token beside either one. A token
    // with only "no-password" users stays "token".
    Kinds k;
    for (const auto& id : s.userGroupIds) {
      if (auto it = auth->find(id); it != auth->end()) k = kinds_of(it->second, k);
    }
    s.auth = token ? (k.iam || k.password ? "mixed" : "token") : users_mode(k);
  }
  auto id = text_field(group, "ReplicationGroupId");
  auto arn = text_field(group, "ARN");
  if (!id || !arn) return std::nullopt;
  s.id = *id;
  s.arn = *arn;
  s.kind = "replicationGroup";
  const auto members = texts_of(field(group, "MemberClusters"), "ClusterId");
  for (const auto& member : members) {
    // The first member with a known version speaks for the whole group.
    if (auto it = versions.find(member); it != versions.end()) {
      s.engineVersion = it->second;
      break;
    }
  }
  s.status = text_field(group, "Status").value_or("unknown");
  const auto mode = text_field(group, "ClusterMode");
  // An absent or unfamiliar mode matches none of the three texts and falls back to the
  // ClusterEnabled flag.
  if (mode == "compatible" || mode == "disabled" || mode == "enabled") {
    s.clusterMode = *mode;
  } else {
    s.clusterMode = flag(group, "ClusterEnabled") ? "enabled" : "disabled";
  }
  s.tls = flag(group, "TransitEncryptionEnabled");
  s.nodeType = text_field(group, "CacheNodeType");
  // Tells a key that is present but null (empty text) from one that is absent (none).
  if (!s.nodeType && field(group, "CacheNodeType") == nullptr && group.contains("CacheNodeType")) s.nodeType = "";
  s.description = non_empty(text_field(group, "Description"));
  s.members = members.size();
  return s;
}

// A serverless cache has at most one user group. "users" means the authentication map could not be
// read, while a group the map does not know gives "none".
std::optional<CacheSummary> serverless_cache_summary(const Json& cache, const std::optional<UserGroupAuth>& auth) {
  auto engine = engine_of(cache);
  if (!engine) return std::nullopt;
  CacheSummary s;
  s.engine = *engine;
  const auto group = text_field(cache, "UserGroupId");
  if (group) s.userGroupIds.push_back(*group);
  if (!group) {
    s.auth = "none";
  } else if (!auth) {
    s.auth = "users";
  } else if (auto it = auth->find(*group); it == auth->end()) {
    s.auth = "none";
  } else {
    s.auth = users_mode(kinds_of(it->second));
  }
  auto id = text_field(cache, "ServerlessCacheName");
  auto arn = text_field(cache, "ARN");
  if (!id || !arn) return std::nullopt;
  s.id = *id;
  s.arn = *arn;
  s.kind = "serverless";
  s.engineVersion = text_field(cache, "FullEngineVersion");
  if (!s.engineVersion) s.engineVersion = text_field(cache, "MajorEngineVersion");
  s.status = text_field(cache, "Status").value_or("unknown");
  s.clusterMode = "enabled";
  s.tls = true;
  s.primary = endpoint_host_port(field(cache, "Endpoint"));
  s.reader = endpoint_host_port(field(cache, "ReaderEndpoint"));
  s.description = non_empty(text_field(cache, "Description"));
  return s;
}

EngineVersions cluster_engine_versions(const std::vector<Json>& clusters) {
  EngineVersions versions;
  for (const auto& cluster : clusters) {
    auto id = text_field(cluster, "CacheClusterId");
    auto version = text_field(cluster, "EngineVersion");
    if (id && version) versions[*id] = *version;
  }
  return versions;
}

// Joins users to groups by user id. With u1 of type "iam" and a group listing u1 and u9, where u9
// is unknown, the group maps to {"iam"}. A group with no known users still gets an entry, with an
// empty list.
UserGroupAuth user_group_auth(const std::vector<Json>& users, const std::vector<Json>& groups) {
  std::unordered_map<std::string, std::string> types;
  for (const auto& user : users) {
    if (auto id = text_field(user, "UserId")) types[*id] = user_auth_type_text(user);
  }
  UserGroupAuth map;
  for (const auto& group : groups) {
    auto id = text_field(group, "UserGroupId");
    if (!id) continue;
    std::vector<std::string> texts;
    for (const auto& member : texts_of(field(group, "UserIds"), "member")) {
      if (auto it = types.find(member); it != types.end()) texts.push_back(it->second);
    }
    map[*id] = std::move(texts);
  }
  return map;
}

}  // namespace calderix::valkey
