// valkey_stream_start: a live view of up to 20 streams, read with blocking XREAD rounds on a
// connection of its own, each round's entries sent as one event at the start of the next. A
// failed round reconnects and continues after the last entry shown, up to five failures in a
// row; a stop ends the view at once, even during a blocking read.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "valkey/live_monitor.hpp"
#include "valkey/valkey_session.hpp"

namespace calderix::valkey {

struct StreamRequest {
  std::vector<std::string> keys;  // Base64
  std::optional<std::string> from;
};

inline constexpr std::size_t kMaxTailedStreams = 20;
inline constexpr int kMaxTailFailures = 5;

struct StreamEntries {
  std::vector<LiveMessage> entries;
  std::vector<std::pair<std::string, std::string>> last_ids;  // key bytes, id of its last entry
};
StreamEntries read_stream_entries(const RespValue& reply, std::int64_t received_at_ms);

// The keys to tail, each once, in the order first given: a key named twice would otherwise
// keep re-reading from its first position.
std::vector<std::string> distinct_keys(std::vector<std::string> keys);

std::string start_stream_tail(ValkeyState& state, const std::string& session_id, StreamRequest request,
                              LiveSink sink);

}  // namespace calderix::valkey
