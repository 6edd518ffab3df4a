#include "shell/bridge_wire.hpp"

#include <array>
#include <charconv>
#include <cstring>

#include "core/json/json_reader.hpp"
#include "core/text/base64.hpp"

namespace calderix {

using namespace std::string_view_literals;

std::variant<WireCall, WireCallError> read_wire_call(std::string_view text) {
  // The envelope's members are kept as they are read, and no object is built around them. The
  // first member of each name counts, as a lookup in the whole object would find it; the others
  // are still read, so that a fault anywhere in the frame refuses it.
  struct Envelope {
    std::optional<Json> id, cmd, args, kind;
  } e;
  try {
    // Our reader keeps a repeated argument key, so the argument readers can refuse it,
    // and refuses nesting past 128 levels.
    const bool object = json::parse_members(text, [&e](const std::string& name, Json& value) {
      const std::string_view key = name;
      std::optional<Json>* slot = key == "id"sv     ? &e.id
                                  : key == "cmd"sv  ? &e.cmd
                                  : key == "args"sv ? &e.args
                                  : key == "kind"sv ? &e.kind
                                                    : nullptr;
      if (slot && !*slot) slot->emplace(std::move(value));
    });
    if (!object) return WireCallError{};
  } catch (const std::exception&) {
    return WireCallError{};
  }
  constexpr std::int64_t kLargestSafe = (std::int64_t{1} << 53) - 1;
  if (!e.id || !e.id->is_number_integer()) return WireCallError{};
  if (e.id->is_number_unsigned() && e.id->get<std::uint64_t>() > static_cast<std::uint64_t>(kLargestSafe)) return WireCallError{};
  const std::int64_t number = e.id->get<std::int64_t>();
  if (number > kLargestSafe || number < -kLargestSafe) return WireCallError{};
  if (!e.cmd || !e.cmd->is_string()) return WireCallError{number};
  WireCall call;
  call.id = number;
  call.cmd = std::move(e.cmd->get_ref<std::string&>());
  if (!e.args || e.args->is_null()) {
    call.args = Json::object();
  } else if (e.args->is_object()) {
    call.args = std::move(*e.args);
  } else {
    call.args = std::nullopt;
  }
  if (e.kind && e.kind->is_string()) call.kind = std::move(e.kind->get_ref<std::string&>());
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
// text is the same as dump_json's. That writer is made only when a value needs it: making one
// costs an allocation and a look at the locale, more than a small reply's whole text.
//
// The text gathers in a small buffer of the writer's own and joins `out` a buffer at a time (and
// before the library's writer adds to it): a reply is mostly pieces of a few bytes, and a
// string's append per piece cost more than the bytes it copied. finish() adds what is left.
class ReplyWriter {
 public:
  explicit ReplyWriter(std::string& out) : out_(out) {}
  ReplyWriter(const ReplyWriter&) = delete;
  ReplyWriter& operator=(const ReplyWriter&) = delete;

  void write(const Json& j) {
    switch (j.type()) {
      case Json::value_t::object: {
        put('{');
        bool first = true;
        for (const auto& [key, item] : j.get_ref<const Json::object_t&>()) {
          if (!first) put(',');
          first = false;
          string(key);
          put(':');
          write(item);
        }
        put('}');
        return;
      }
      case Json::value_t::array: {
        put('[');
        bool first = true;
        for (const auto& item : j.get_ref<const Json::array_t&>()) {
          if (!first) put(',');
          first = false;
          write(item);
        }
        put(']');
        return;
      }
      case Json::value_t::string:
        if (!ascii_string(j.get_ref<const std::string&>())) fallback().dump(j, false, false, 0);
        return;
      case Json::value_t::number_integer: integer(j.get<std::int64_t>()); return;
      case Json::value_t::number_unsigned: integer(j.get<std::uint64_t>()); return;
      case Json::value_t::boolean: raw(j.get<bool>() ? "true"sv : "false"sv); return;
      case Json::value_t::null: raw("null"sv); return;
      default: fallback().dump(j, false, false, 0); return;
    }
  }

  // A text as a JSON string.
  void string(std::string_view s) {
    if (!ascii_string(s)) fallback().dump(Json(std::string(s)), false, false, 0);
  }

  template <class N>
  void integer(N n) {
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    raw(std::string_view(digits, static_cast<std::size_t>(end - digits)));
  }

  // Text that needs no escape, as it is.
  void raw(std::string_view s) {
    if (s.size() > sizeof buffer_ - used_) {
      flush();
      if (s.size() > sizeof buffer_) {
        out_.append(s);
        return;
      }
    }
    std::memcpy(buffer_ + used_, s.data(), s.size());
    used_ += s.size();
  }
  void put(char c) {
    if (used_ == sizeof buffer_) flush();
    buffer_[used_++] = c;
  }

  void finish() { flush(); }

 private:
  void flush() {
    out_.append(buffer_, used_);
    used_ = 0;
  }

  // What a byte asks of a string's text: nothing, an escape, or the library's writer.
  enum : unsigned char { kPlain = 0, kEscape = 1, kOther = 2 };
  static constexpr auto kByteClass = [] {
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 256; ++c) {
      table[c] = c >= 0x80 ? kOther : (c < 0x20 || c == '"' || c == '\\') ? kEscape : kPlain;
    }
    return table;
  }();

  // Writes s quoted and escaped when it is all ASCII; false, writing nothing, otherwise.
  bool ascii_string(std::string_view s) {
    unsigned seen = kPlain;
    for (unsigned char c : s) seen |= kByteClass[c];
    if (seen & kOther) return false;
    put('"');
    if (seen == kPlain) {
      raw(s);
      put('"');
      return true;
    }
    std::size_t run = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
      const auto c = static_cast<unsigned char>(s[i]);
      if (kByteClass[c] == kPlain) continue;
      raw(s.substr(run, i - run));
      run = i + 1;
      switch (c) {
        case '"': raw("\\\""sv); break;
        case '\\': raw("\\\\"sv); break;
        case '\b': raw("\\b"sv); break;
        case '\f': raw("\\f"sv); break;
        case '\n': raw("\\n"sv); break;
        case '\r': raw("\\r"sv); break;
        case '\t': raw("\\t"sv); break;
        default: {
          static constexpr char hex[] = "0123456789abcdef";
          const char u[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
          raw(std::string_view(u, sizeof u));
        }
      }
    }
    raw(s.substr(run));
    put('"');
    return true;
  }

  // The library's writer appends to out itself: what the buffer holds goes first.
  nlohmann::detail::serializer<Json>& fallback() {
    flush();
    if (!fallback_) {
      fallback_.emplace(nlohmann::detail::output_adapter<char, std::string>(out_), ' ', Json::error_handler_t::replace);
    }
    return *fallback_;
  }

  std::string& out_;
  char buffer_[256];
  std::size_t used_ = 0;
  std::optional<nlohmann::detail::serializer<Json>> fallback_;
};

}  // namespace

std::string wire_reply(std::int64_t id, bool ok, const Json& value, std::string_view kind, const Json& failure) {
  // The envelope is written by hand around one dump of the value, into one buffer sized for the
  // whole reply: building a JSON object would copy the whole answer first, and a large answer
  // (thousands of records) is most of the reply's cost. Keys keep the order the page has always
  // seen: kind, id, ok, then value or bytes.
  const bool bytes = value.is_binary();
  std::string base64;
  if (bytes) {
    // A command that answers raw bytes: the page receives them as one buffer.
    const auto& b = value.get_binary();
    base64 = encode_base64(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
  }
  const bool failed = !ok && !failure.is_null();
  const std::size_t estimate = (bytes ? base64.size() + 2 : text_size_estimate(value)) +
                               (failed ? text_size_estimate(failure) + 12 : 0);
  std::string out;
  out.reserve(kind.size() + 48 + estimate + estimate / 16);
  ReplyWriter writer(out);
  writer.put('{');
  if (!kind.empty()) {
    writer.raw("\"kind\":"sv);
    writer.string(kind);
    writer.put(',');
  }
  writer.raw("\"id\":"sv);
  writer.integer(id);
  writer.raw(ok ? ",\"ok\":true,"sv : ",\"ok\":false,"sv);
  if (bytes) {
    writer.raw("\"bytes\":\""sv);  // Base64 needs no escape
    writer.raw(base64);
    writer.put('"');
  } else {
    writer.raw("\"value\":"sv);
    writer.write(value);
  }
  if (failed) {
    writer.raw(",\"failure\":"sv);
    writer.write(failure);
  }
  writer.put('}');
  writer.finish();
  return out;
}

}  // namespace calderix
