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

namespace {
// About the length of j's JSON text (its escapes left out), so that a large answer is written
// into one buffer instead of being copied each time a growing buffer doubles.
std::size_t text_size_estimate(const Json& j) {
  switch (j.type()) {
    case Json::value_t::string: return j.get_ref<const std::string&>().size() + 2;
    case Json::value_t::array: {
      std::size_t n = 2;
      for (const auto& item : j) n += text_size_estimate(item) + 1;
      return n;
    }
    case Json::value_t::object: {
      std::size_t n = 2;
      for (const auto& [key, item] : j.get_ref<const Json::object_t&>()) n += key.size() + 4 + text_size_estimate(item);
      return n;
    }
    default: return 24;
  }
}

// dump_json, appended to out without an intermediate string.
void dump_json_into(std::string& out, const Json& j) {
  nlohmann::detail::serializer<Json> writer(nlohmann::detail::output_adapter<char, std::string>(out), ' ',
                                            Json::error_handler_t::replace);
  writer.dump(j, false, false, 0);
}
}  // namespace

std::string wire_reply(std::int64_t id, bool ok, const Json& value, std::string_view kind) {
  // The envelope is written by hand around one dump of the value: building a JSON object would
  // copy the whole answer first, and a large answer (thousands of records) is most of the reply's
  // cost. Keys keep the order the page has always seen: kind, id, ok, then value or bytes.
  std::string out = "{";
  if (!kind.empty()) {
    out += "\"kind\":";
    out += dump_json(Json(std::string(kind)));
    out += ',';
  }
  out += "\"id\":";
  out += std::to_string(id);
  out += ok ? ",\"ok\":true," : ",\"ok\":false,";
  if (value.is_binary()) {
    // A command that answers raw bytes: the page receives them as one buffer.
    const auto& b = value.get_binary();
    out += "\"bytes\":";
    out += dump_json(Json(encode_base64(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()))));
  } else {
    out += "\"value\":";
    const std::size_t estimate = text_size_estimate(value);
    out.reserve(out.size() + estimate + estimate / 16 + 1);
    dump_json_into(out, value);
  }
  out += '}';
  return out;
}

}  // namespace calderix
