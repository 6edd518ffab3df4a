#include "command_args.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace calderix::args {

namespace {
std::string float_text(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
  std::string s = fmt::format("{}", d);
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}
}  // namespace

std::string found_text(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>());
    case Json::value_t::number_integer: return fmt::format("integer `{}`", v.get<std::int64_t>());
    case Json::value_t::number_unsigned: return fmt::format("integer `{}`", v.get<std::uint64_t>());
    case Json::value_t::number_float: return fmt::format("floating point `{}`", float_text(v.get<double>()));
    case Json::value_t::string: return "string " + v.dump(-1, ' ', false, Json::error_handler_t::replace);
    case Json::value_t::binary: return "byte array";
    case Json::value_t::array: return "sequence";
    default: return "map";
  }
}

void refuse_type(const Json& found, std::string_view expected) {
  throw Refusal(fmt::format("invalid type: {}, expected {}", found_text(found), expected));
}

void refuse_value(const Json& found, std::string_view expected) {
  throw Refusal(fmt::format("invalid value: {}, expected {}", found_text(found), expected));
}

}  // namespace calderix::args

namespace calderix {

ParsedArgs parse_command_args(std::string_view text) {
  ParsedArgs out;
  std::vector<std::unordered_set<std::string>> seen;  // keys of each open object
  std::string top_key;
  auto note = [&](std::string sentence) {
    for (const auto& f : out.faults) {
      if (f.first == top_key) return;
    }
    out.faults.emplace_back(top_key, std::move(sentence));
  };
  auto callback = [&](int depth, Json::parse_event_t event, Json& parsed) -> bool {
    switch (event) {
      case Json::parse_event_t::object_start:
      case Json::parse_event_t::array_start:
        if (depth + 1 > kMaxJsonDepth) throw args::Refusal("recursion limit exceeded");
        if (event == Json::parse_event_t::object_start) seen.emplace_back();
        break;
      case Json::parse_event_t::object_end:
        if (!seen.empty()) seen.pop_back();
        break;
      case Json::parse_event_t::key: {
        std::string key = parsed.get<std::string>();
        if (depth == 1) top_key = key;
        if (!seen.back().insert(key).second) note(fmt::format("duplicate field `{}`", key));
        break;
      }
      default:
        break;
    }
    return true;
  };
  try {
    out.args = Json::parse(text.begin(), text.end(), callback);
  } catch (const Json::parse_error& e) {
    throw args::Refusal(e.what());
  }
  return out;
}

}  // namespace calderix
