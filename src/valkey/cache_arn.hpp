// The ARN of an ElastiCache cache the console can connect to: a replication group or a
// serverless cache. Cache clusters, users and user groups are not caches here.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace calderix::valkey {

struct CacheArn {
  std::string kind;  // "replicationGroup" or "serverless"
  std::string name;  // the replication group id or serverless cache name, case kept
  bool operator==(const CacheArn&) const = default;
};

std::optional<CacheArn> parse_elasticache_arn(std::string_view text);

}  // namespace calderix::valkey
