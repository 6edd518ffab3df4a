// list_valkey_caches: the Valkey and Redis OSS caches one profile sees in one region. The
// replication groups are required; the cache clusters (engine versions) and serverless caches
// leave a note when they cannot be read; users and user groups (authentication modes) leave
// nothing.
#pragma once

#include <string>
#include <vector>

#include "aws/loaders.hpp"
#include "valkey/cache_summary.hpp"

namespace calderix::valkey {

struct CacheList {
  std::string region;
  std::vector<CacheSummary> caches;
  std::vector<std::string> notes;
};

Task<CacheList> list_valkey_caches(std::string profile, std::string region,
                                   aws::ConfigLoader base = aws::new_config_loader());

}  // namespace calderix::valkey
