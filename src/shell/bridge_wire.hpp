// The page bridge's messages as text: a call {id, cmd, args} in, a reply {id, ok, value} out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/json/json.hpp"

namespace calderix {

struct WireCall {
  std::int64_t id = 0;
  std::string cmd;
  std::optional<Json> args;  // none: the page sent no arguments object
  std::string kind;          // "call" on the WebSocket; empty from the WebKit handler
};

// A frame that is not a well-formed call, with its id when one could be read: a whole number
// the page can hold exactly (at most 2^53 - 1 either way), so an answer reaches the right call.
struct WireCallError {
  std::optional<std::int64_t> id;
};

// Reads one call: a JSON object with such an id and a text cmd, nested at most 128 levels.
std::variant<WireCall, WireCallError> read_wire_call(std::string_view text);
// The same, none for anything but a call.
std::optional<WireCall> parse_wire_call(std::string_view text);

// A call whose bytes travel beside it in one binary frame, so that a file's part crosses the
// bridge as it is instead of as Base64 text: a 4-byte big-endian length, that many bytes of the
// call's JSON text (as read_wire_call reads it), then the bytes, which the command receives as
// its `body` argument. A frame too short for its length, or a call whose arguments are not an
// object or already hold a `body`, is not a call.
std::variant<WireCall, WireCallError> read_wire_call_with_bytes(std::string_view frame);

// What the page reads for a frame that is not a call.
inline constexpr std::string_view kNotAValidCall = "The call is not a valid message.";

// {"id":n,"ok":...,"value":...}; with kind, {"kind":kind,"id":...}; a rejection's failure
// details (not null) follow as "failure". Invalid UTF-8 is replaced.
std::string wire_reply(std::int64_t id, bool ok, const Json& value, std::string_view kind = {},
                       const Json& failure = nullptr);

// JSON text that never throws on invalid UTF-8 (it is replaced).
std::string dump_json(const Json& j);

}  // namespace calderix
