// describe_valkey_cache: one cache's summary with its encryption, placement, member nodes and
// their roles, log delivery, Multi-AZ and failover state, snapshot retention and creation time,
// read afresh from ElastiCache.
#pragma once

#include <string>
#include <string_view>

#include "aws/loaders.hpp"
#include "core/json/json.hpp"

namespace calderix::valkey {

// 1 to 255 ASCII letters, digits or "-".
bool is_valid_cache_id(std::string_view id);

Task<Json> describe_valkey_cache(std::string profile, std::string region, std::string id, std::string kind,
                                 aws::ConfigLoader base = aws::new_config_loader());

}  // namespace calderix::valkey
