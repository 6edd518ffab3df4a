// The session loop's two readings of what the agent sends on the streams' behalf, kept apart
// from the loop so they can be checked against any input: the smux frames of a stream-data
// payload handed to the local streams, and the answer to the agent's handshake request.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/json/json_fwd.hpp"
#include "ssm/session_stream.hpp"

namespace calderix::ssm::detail {

struct StreamEntry {
  Inbound::Sender inbound;
  Backlog backlog;
};
using StreamTable = std::unordered_map<std::uint32_t, StreamEntry>;

struct InboundCounts {
  QueuedBytes& total;               // every stream's queued bytes together
  std::uint64_t stream_limit;       // one stream's bound
  std::vector<Backlog>& full;       // streams over their bound, each once in a row
};

// Appends one stream-data payload to the receive buffer and hands its whole frames over: PSH
// data to its stream (counted in the stream's backlog and the total), FIN as the destination's
// close (an empty string, and the stream leaves the table). Frames for unknown streams are
// dropped. A stream whose local end has gone leaves the table and its id is added to `gone`,
// for the agent to hear its FIN. False, with the buffer as it was, when the frames cannot be
// read.
bool deliver_stream_data(std::string& buffer, std::string_view payload, StreamTable& streams, InboundCounts counts,
                         std::vector<std::uint32_t>& gone);

// The answer to the agent's handshake request: JSON with its keys in byte order at every level.
Json build_handshake_answer(const Json& request);

}  // namespace calderix::ssm::detail
