#include "command_args.hpp"

#include <cmath>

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
