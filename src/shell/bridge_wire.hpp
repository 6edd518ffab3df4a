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

// What the page reads for a frame that is not a call.
inline constexpr std::string_view kNotAValidCall = "The call is not a valid message.";

// {"id":n,"ok":...,"value":...}; with kind, {"kind":kind,"id":...}; a rejection's failure
// details (not null) follow as "failure". Invalid UTF-8 is replaced.
std::string wire_reply(std::int64_t id, bool ok, const Json& value, std::string_view kind = {},
                       const Json& failure = nullptr);

// JSON text that never throws on invalid UTF-8 (it is replaced).
std::string dump_json(const Json& j);

}  // namespace calderix
