// ElastiCache's records reduced to what listing, connecting and tunnelling need: a replication
// group or serverless cache becomes a CacheSummary (engine, TLS, authentication mode,
// endpoints); users and user groups become the user-group authentication map behind the
// authentication mode. Only Valkey and Redis OSS caches become summaries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/codec/describe.hpp"
#include "core/json/json.hpp"

namespace calderix::valkey {

struct CacheEndpoint {
  std::string host;  // ASCII lower case
  std::uint16_t port = 0;
  bool operator==(const CacheEndpoint&) const = default;
};

struct CacheSummary {
  std::string id;
  std::string arn;
  std::string kind;  // "replicationGroup" or "serverless"
  std::string engine;  // "redis" or "valkey"
  std::optional<std::string> engineVersion;
  std::string status;
  std::string clusterMode;  // "compatible", "disabled" or "enabled"
  bool tls = false;
  std::string auth;  // "none", "token", "users", "iam", "password" or "mixed"
  std::optional<CacheEndpoint> primary;
  std::optional<CacheEndpoint> reader;
  std::optional<std::string> nodeType;
  std::optional<std::string> description;
  std::vector<std::string> userGroupIds;
  std::uint64_t members = 0;
};

// Cache cluster id to engine version.
using EngineVersions = std::unordered_map<std::string, std::string>;
// User group id to the authentication-type texts of its users, in member order.
using UserGroupAuth = std::unordered_map<std::string, std::vector<std::string>>;

std::optional<CacheSummary> replication_group_summary(const Json& group, const EngineVersions& versions,
                                                      const std::optional<UserGroupAuth>& auth);
std::optional<CacheSummary> serverless_cache_summary(const Json& cache, const std::optional<UserGroupAuth>& auth);
std::pair<std::optional<CacheEndpoint>, std::optional<CacheEndpoint>> replication_group_endpoints(const Json& group);
std::optional<CacheEndpoint> endpoint_host_port(const Json* endpoint);
// "iam", "password", "no-password", the service's own text for another type, "unknown" without one.
std::string user_auth_type_text(const Json& user);

EngineVersions cluster_engine_versions(const std::vector<Json>& clusters);
UserGroupAuth user_group_auth(const std::vector<Json>& users, const std::vector<Json>& groups);

}  // namespace calderix::valkey

CALDERIX_RECORD(calderix::valkey::CacheEndpoint, "CacheEndpoint", false, required("host", &A::host),
                required("port", &A::port));
CALDERIX_RECORD(calderix::valkey::CacheSummary, "CacheSummary", false, required("id", &A::id), required("arn", &A::arn),
                required("kind", &A::kind), required("engine", &A::engine), optional("engineVersion", &A::engineVersion),
                required("status", &A::status), required("clusterMode", &A::clusterMode), required("tls", &A::tls),
                required("auth", &A::auth), optional("primary", &A::primary), optional("reader", &A::reader),
                optional("nodeType", &A::nodeType), optional("description", &A::description),
                required("userGroupIds", &A::userGroupIds), required("members", &A::members));
