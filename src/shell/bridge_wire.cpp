#include "shell/bridge_wire.hpp"

#include "core/json/json_reader.hpp"
#include "core/text/base64.hpp"

namespace calderix {

std::optional<WireCall> parse_wire_call(std::string_view text) {
  Json j;
  try {
    // Our reader keeps a repeated argument key, so the argument readers can refuse it,
    // and refuses nesting past 128 levels.
    j = json::parse(text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!j.is_object()) return std::nullopt;
  auto id = j.find("id");
  auto cmd = j.find("cmd");
  if (id == j.end() || !id->is_number_integer() || cmd == j.end() || !cmd->is_string()) return std::nullopt;
  WireCall call;
  call.id = id->get<std::int64_t>();
  call.cmd = cmd->get<std::string>();
  auto args = j.find("args");
  if (args == j.end() || args->is_null()) {
    call.args = Json::object();
  } else if (args->is_object()) {
    call.args = std::move(*args);
  } else {
    call.args = std::nullopt;
  }
  if (auto kind = j.find("kind"); kind != j.end() && kind->is_string()) call.kind = kind->get<std::string>();
  return call;
}

std::string dump_json(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string wire_reply(std::int64_t id, bool ok, const Json& value, std::string_view kind) {
  Json out = Json::object();
  if (!kind.empty()) out["kind"] = kind;
  out["id"] = id;
  out["ok"] = ok;
  // A command that answers raw bytes: the page receives them as one buffer.
  if (value.is_binary()) {
    const auto& b = value.get_binary();
    out["bytes"] = encode_base64(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
  } else {
    out["value"] = value;
  }
  return dump_json(out);
}

}  // namespace calderix
