// The page bridge's messages as text: a call {id, cmd, args} in, a reply {id, ok, value} out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/json.hpp"

namespace calderix {

struct WireCall {
  std::int64_t id = 0;
  std::string cmd;
  std::optional<Json> args;  // none: the page sent no arguments object
  std::string kind;          // "call" on the WebSocket; empty from the WebKit handler
};

// Reads one call; none for text that is not a JSON object with a numeric id and a text cmd,
// or that nests deeper than 128 levels.
std::optional<WireCall> parse_wire_call(std::string_view text);

// {"id":n,"ok":...,"value":...}; with kind, {"kind":kind,"id":...}. Invalid UTF-8 is replaced.
std::string wire_reply(std::int64_t id, bool ok, const Json& value, std::string_view kind = {});

// JSON text that never throws on invalid UTF-8 (it is replaced).
std::string dump_json(const Json& j);

}  // namespace calderix
