// Connecting to a cache: a saved Valkey tunnel, the cache's ARN and an ElastiCache user become
// an authenticated connection through the running tunnel and a registered session, answered
// with what the cache says about the user, its size and its server. Also the record of a
// session's ping.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "aws/loaders.hpp"
#include "valkey/valkey_session.hpp"

namespace calderix::valkey {

struct ConnectRequest {
  std::string tunnelId;
  std::string cacheArn;
  std::string userId;
};

struct ConnectResult {
  std::string sessionId;
  std::optional<std::string> whoami;
  std::optional<std::int64_t> dbsize;
  std::optional<std::string> server;
  std::string host;
  std::uint16_t port = 0;
};

Task<ConnectResult> valkey_connect(ValkeyState& state, tunnels::TunnelManager& manager, ConnectRequest request,
                                   aws::ConfigLoader base = aws::new_config_loader());

// 1 to 40 ASCII letters, digits, "-" or "_".
bool is_valid_cache_user_id(std::string_view id);

// The trimmed rest of the first INFO line starting with prefix (case-sensitive).
std::optional<std::string> info_field(std::string_view info, std::string_view prefix);
// "valkey <valkey_version>", else "redis <redis_version>", else none.
std::optional<std::string> server_version(std::string_view info);

}  // namespace calderix::valkey
