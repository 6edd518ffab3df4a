// valkey_subscribe_start: a live view of channels, patterns and sharded channels on a
// connection of its own, read in short waits and delivered to the pages in windows of at most
// 500 messages until the user stops it, the session closes or the subscription fails.
#pragma once

#include <optional>
#include <unordered_map>
#include <string>
#include <vector>

#include "valkey/live_monitor.hpp"
#include "valkey/valkey_session.hpp"

namespace calderix::valkey {

struct SubscribeRequest {
  std::vector<std::string> channels;
  std::vector<std::string> patterns;
  std::vector<std::string> sharded;
  std::vector<std::string> aclChannels;
};

// CacheError (request) for a list of more than 100 names or a name that is empty, longer
// than 1 KiB or holds a control character. word: "channels", "patterns" or "sharded channels".
void validate_channel_names(const std::vector<std::string>& names, const char* word);

// A pushed message as the pages see it, or none for any other reply.
std::optional<LiveMessage> read_pubsub_message(const RespValue& reply, std::int64_t received_at_ms);

// The sentence for a cache's refusal of a subscribe command.
std::string subscribe_refusal_text(const std::string& command, const std::string& reply_text,
                                   const std::vector<std::string>& acl_channels);

// Checks the request, registers the view and starts its task; answers the live id.
std::string start_subscription(ValkeyState& state, const std::string& session_id,
                               SubscribeRequest request, LiveSink sink);

struct DiscoverRequest {
  std::uint32_t seconds = 0;
  std::string pattern;
  std::vector<std::string> aclChannels;
};

// The channels heard while listening, busiest first.
struct ChannelTally {
  static constexpr std::size_t kMaxChannels = 1000;
  std::unordered_map<std::string, std::uint64_t> counts;
  std::uint64_t messages = 0;
  bool more = false;
  void add(const std::string& channel);
  Json finish(std::optional<std::string> notice) const;
};

void validate_discover_request(const DiscoverRequest& request);

// Listens on the pattern for the request's seconds on a connection of its own and answers the
// tally; registered as a live view while it listens.
Task<Json> discover_channels(ValkeyState& state, std::string session_id, DiscoverRequest request);

// PUBSUB CHANNELS or SHARDCHANNELS on the session's connection: at most 1000 names in byte order.
Task<Json> pubsub_channels(ValkeyState& state, std::string session_id, std::optional<std::string> pattern,
                           bool sharded);

}  // namespace calderix::valkey
