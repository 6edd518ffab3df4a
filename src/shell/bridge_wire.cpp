#include "shell/bridge_wire.hpp"

#include <charconv>

#include "core/json/json_reader.hpp"
#include "core/text/base64.hpp"

namespace calderix {

std::variant<WireCall, WireCallError> read_wire_call(std::string_view text) {
  Json j;
  try {
    // Our reader keeps a repeated argument key, so the argument readers can refuse it,
    // and refuses nesting past 128 levels.
    j = json::parse(text);
  } catch (const std::exception&) {
    return WireCallError{};
  }
  if (!j.is_object()) return WireCallError{};
  constexpr std::int64_t kLargestSafe = (std::int64_t{1} << 53) - 1;
  auto id = j.find("id");
  if (id == j.end() || !id->is_number_integer()) return WireCallError{};
  if (id->is_number_unsigned() && id->get<std::uint64_t>() > static_cast<std::uint64_t>(kLargestSafe)) return WireCallError{};
  const std::int64_t number = id->get<std::int64_t>();
  if (number > kLargestSafe || number < -kLargestSafe) return WireCallError{};
  auto cmd = j.find("cmd");
  if (cmd == j.end() || !cmd->is_string()) return WireCallError{number};
  WireCall call;
  call.id = number;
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

std::optional<WireCall> parse_wire_call(std::string_view text) {
  auto read = read_wire_call(text);
  if (auto* call = std::get_if<WireCall>(&read)) return std::move(*call);
  return std::nullopt;
}

std::variant<WireCall, WireCallError> read_wire_call_with_bytes(std::string_view frame) {
  if (frame.size() < 4) return WireCallError{};
  const auto* p = reinterpret_cast<const unsigned char*>(frame.data());
  const std::size_t length = (std::size_t{p[0]} << 24) | (std::size_t{p[1]} << 16) | (std::size_t{p[2]} << 8) | p[3];
  if (length > frame.size() - 4) return WireCallError{};
  auto read = read_wire_call(frame.substr(4, length));
  auto* call = std::get_if<WireCall>(&read);
  if (!call) return read;
  if (!call->args || call->args->contains("body")) return WireCallError{call->id};
  const std::string_view bytes = frame.substr(4 + length);
  (*call->args)["body"] = Json::binary(Json::binary_t::container_type(bytes.begin(), bytes.end()));
  return read;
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

// dump_json, appended to out without an intermediate string. Objects, arrays, integers,
// booleans, null and strings of plain ASCII (most of a large answer) are written here, runs of
// characters that need no escape copied whole; everything else (strings with other bytes, whose
// invalid UTF-8 is replaced, and floating-point numbers) goes to the library's writer, so the
// text is the same as dump_json's.
class ReplyWriter {
 public:
  explicit ReplyWriter(std::string& out)
      : out_(out),
        fallback_(nlohmann::detail::output_adapter<char, std::string>(out), ' ', Json::error_handler_t::replace) {}

  void write(const Json& j) {
    switch (j.type()) {
      case Json::value_t::object: {
        out_ += '{';
        bool first = true;
        for (const auto& [key, item] : j.get_ref<const Json::object_t&>()) {
          if (!first) out_ += ',';
          first = false;
          if (!ascii_string(key)) fallback_.dump(Json(key), false, false, 0);
          out_ += ':';
          write(item);
        }
        out_ += '}';
        return;
      }
      case Json::value_t::array: {
        out_ += '[';
        bool first = true;
        for (const auto& item : j.get_ref<const Json::array_t&>()) {
          if (!first) out_ += ',';
          first = false;
          write(item);
        }
        out_ += ']';
        return;
      }
      case Json::value_t::string:
        if (!ascii_string(j.get_ref<const std::string&>())) fallback_.dump(j, false, false, 0);
        return;
      case Json::value_t::number_integer: integer(j.get<std::int64_t>()); return;
      case Json::value_t::number_unsigned: integer(j.get<std::uint64_t>()); return;
      case Json::value_t::boolean: out_ += j.get<bool>() ? "true" : "false"; return;
      case Json::value_t::null: out_ += "null"; return;
      default: fallback_.dump(j, false, false, 0); return;
    }
  }

 private:
  template <class N>
  void integer(N n) {
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out_.append(digits, static_cast<std::size_t>(end - digits));
  }

  // Writes s quoted and escaped when it is all ASCII; false, writing nothing, otherwise.
  bool ascii_string(std::string_view s) {
    for (unsigned char c : s)
      if (c >= 0x80) return false;
    out_ += '"';
    std::size_t run = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
      const auto c = static_cast<unsigned char>(s[i]);
      if (c >= 0x20 && c != '"' && c != '\\') continue;
      out_.append(s.data() + run, i - run);
      run = i + 1;
      switch (c) {
        case '"': out_ += "\\\""; break;
        case '\\': out_ += "\\\\"; break;
        case '\b': out_ += "\\b"; break;
        case '\f': out_ += "\\f"; break;
        case '\n': out_ += "\\n"; break;
        case '\r': out_ += "\\r"; break;
        case '\t': out_ += "\\t"; break;
        default: {
          static constexpr char hex[] = "0123456789abcdef";
          const char u[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
          out_.append(u, sizeof u);
        }
      }
    }
    out_.append(s.data() + run, s.size() - run);
    out_ += '"';
    return true;
  }

  std::string& out_;
  nlohmann::detail::serializer<Json> fallback_;
};

void dump_json_into(std::string& out, const Json& j) { ReplyWriter(out).write(j); }
}  // namespace

std::string wire_reply(std::int64_t id, bool ok, const Json& value, std::string_view kind, const Json& failure) {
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
  if (!ok && !failure.is_null()) {
    out += ",\"failure\":";
    dump_json_into(out, failure);
  }
  out += '}';
  return out;
}

}  // namespace calderix
