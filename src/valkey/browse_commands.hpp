// valkey_scan and valkey_key: the key browser's two reading commands on a session's connection.
#pragma once

#include "core/json/json.hpp"
#include "valkey/key_reader.hpp"
#include "valkey/valkey_session.hpp"

namespace calderix::valkey {

struct ScanArgs {
  std::string sessionId;
  std::string cursor;
  std::optional<std::string> pattern;
  std::optional<std::string> typeFilter;
  std::optional<std::uint64_t> count;
};

Task<Json> valkey_scan(ValkeyState& state, ScanArgs args);
// A permission failure gets the sentence about the user's access string after the cache's.
Task<Json> valkey_key(ValkeyState& state, std::string session_id, KeyRequest request);

}  // namespace calderix::valkey
