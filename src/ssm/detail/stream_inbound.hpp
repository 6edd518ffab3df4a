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
  // Set while more than its bound waits for the local reader: the value of the activity count
  // when it fell behind. Activity since then means other streams want the channel too.
  std::optional<std::uint64_t> behind_at;
  std::uint64_t behind_received = 0;  // what it had received then
  // Past the cut bound while others want the channel: the channel is held for it until it is
  // within its bound, unless its reader reads nothing for a while (then it is cut).
  bool reading_behind = false;
  std::uint64_t held_taken = 0;  // what its reader had taken when it last read, while held for
  std::optional<std::chrono::steady_clock::time_point> stalled_since;  // held for, reading nothing
};
using StreamTable = std::unordered_map<std::uint32_t, StreamEntry>;

struct InboundCounts {
  QueuedBytes& total;               // every stream's queued bytes together
  std::uint64_t stream_limit;       // one stream's bound: past it the stream is behind
  std::uint64_t cut_limit;          // past it a behind stream is cut when others want the channel
  std::vector<std::uint32_t>& behind;  // the streams that are behind, each once
  // Counts the data of streams that are not behind, both ways (the loop adds what they send).
  std::uint64_t& activity;
};

// Whether a behind stream stands in the way of others: they took or sent data since it fell behind.
inline bool contended(const StreamEntry& entry, std::uint64_t activity) {
  return entry.behind_at && activity > *entry.behind_at;
}

// Whether a behind stream holds the channel: it alone has had data since it fell behind. (Until
// the next data comes nobody knows who it is for: the reader reads on that far.)
inline bool holds_channel(const StreamEntry& entry, std::uint64_t activity) {
  return entry.behind_at && !contended(entry, activity) && entry.received > entry.behind_received;
}

// How a stream left the table while its data was handed over.
struct StreamEnd {
  enum class Why {
    Gone,         // the local end had gone: the agent hears FIN
    FellBehind,   // cut (reset locally) past its bound while others wanted the channel; FIN too
    Closed,       // the destination's close, passed on as an end of file
  };
  std::uint32_t id = 0;
  std::uint16_t port = 0;
  std::uint64_t received = 0;
  Why why = Why::Gone;
};

// Appends one stream-data payload to the receive buffer and hands its whole frames over: PSH
// data to its stream (counted in the stream's backlog and the total), FIN as the destination's
// close (an empty string, and the stream leaves the table). Frames for unknown streams are
// dropped. A stream whose local end has gone, or that is cut for falling behind, leaves the table
// and is added to `ended`, as is a stream the destination closed. False, with the buffer as it
// was, when the frames cannot be read.
bool deliver_stream_data(std::string& buffer, std::string_view payload, StreamTable& streams, InboundCounts counts,
                         std::vector<StreamEnd>& ended);

// Resets a stream's local socket and gives back what it held; it leaves the table.
void cut_stream(StreamTable& streams, StreamTable::iterator it, InboundCounts counts);
// Takes a stream out of the table (its inbound sender dropped). The streams that are behind
// start counting others' activity afresh: the one that wanted the channel may be this one.
void erase_stream(StreamTable& streams, StreamTable::iterator it, InboundCounts counts);

// The answer to the agent's handshake request: JSON with its keys in byte order at every level.
Json build_handshake_answer(const Json& request);

}  // namespace calderix::ssm::detail
