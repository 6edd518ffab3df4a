// The session loop's two readings of what the agent sends on the streams' behalf, kept apart
// from the loop so they can be checked against any input: the smux frames of a stream-data
// payload handed to the local streams, and the answer to the agent's handshake request.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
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
  StreamCut cut;               // resets the local socket
  std::uint16_t port = 0;      // for the sentences
  std::uint64_t received = 0;  // bytes from the destination handed over
  // While more than its memory bound waits for it beside other streams: what its socket had
  // taken when last looked at, and since when it has taken nothing.
  std::uint64_t held_taken = 0;
  std::optional<std::chrono::steady_clock::time_point> stalled_since;
};
using StreamTable = std::unordered_map<std::uint32_t, StreamEntry>;

struct InboundCounts {
  QueuedBytes& total;          // every stream's queued bytes together
  std::uint64_t spill_limit;   // one stream's: past it the stream is cut
};

// How a stream left the table while its data was handed over, or by the loop's own cut.
struct StreamEnd {
  enum class Why {
    Gone,       // the local end had gone: the agent hears FIN
    OverBound,  // cut (reset locally) with more waiting for it than its bound; FIN too
    Stopped,    // cut: its socket took nothing for the stall limit while much waited; FIN too
    Closed,     // the destination's close, passed on as an end of file
  };
  std::uint32_t id = 0;
  std::uint16_t port = 0;
  std::uint64_t received = 0;
  Why why = Why::Gone;
  std::uint64_t held = 0;  // what waited for its reader when it was cut
};

// Appends one stream-data payload to the receive buffer and hands its whole frames over: PSH
// data to its stream (counted in the stream's backlog and the total), FIN as the destination's
// close (an empty string, and the stream leaves the table). Frames for unknown streams are
// dropped. A stream whose local end has gone, or that is cut for having more than its spill
// limit waiting, leaves the table and is added to `ended`, as is a stream the destination closed. False, with the buffer as it
// was, when the frames cannot be read.
bool deliver_stream_data(std::string& buffer, std::string_view payload, StreamTable& streams, InboundCounts counts,
                         std::vector<StreamEnd>& ended);

// Resets a stream's local socket and gives back what it held; it leaves the table.
void cut_stream(StreamTable& streams, StreamTable::iterator it, InboundCounts counts);
// Takes a stream out of the table (its inbound sender dropped).
void erase_stream(StreamTable& streams, StreamTable::iterator it);

// The answer to the agent's handshake request: JSON with its keys in byte order at every level.
Json build_handshake_answer(const Json& request);

}  // namespace calderix::ssm::detail
