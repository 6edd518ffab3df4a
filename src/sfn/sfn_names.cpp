#include "sfn/sfn_names.hpp"

#include <cmath>

#include "aws/names.hpp"
#include "core/errors.hpp"
#include "core/json/json.hpp"
#include "core/text/utf8.hpp"
#include "core/text/white_space.hpp"

namespace calderix::sfn {

namespace {

bool all_digits(std::string_view s) {
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool is_name_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '/' || c == ':' || c == '_';
}

std::string checked(std::string_view text, std::initializer_list<std::string_view> types, const char* refusal) {
  const std::string_view trimmed = trim_whitespace(text);
  if (!is_valid_sfn_arn(trimmed, types)) throw UserError(refusal);
  return std::string(trimmed);
}

}  // namespace

bool is_valid_sfn_arn(std::string_view text, std::initializer_list<std::string_view> types) {
  if (text.size() > 2048) return false;
  std::string_view parts[7];
  std::string_view rest = text;
  for (int i = 0; i < 6; ++i) {
    const auto colon = rest.find(':');
    if (colon == std::string_view::npos) return false;
    parts[i] = rest.substr(0, colon);
    rest.remove_prefix(colon + 1);
  }
  parts[6] = rest;
  if (parts[0] != "arn" || parts[1].size() < 3 || !parts[1].starts_with("aws") || parts[2] != "states") return false;
  if (!aws::is_valid_region_name(parts[3])) return false;
  if (parts[4].size() != 12 || !all_digits(parts[4])) return false;
  bool type_ok = false;
  for (std::string_view t : types) type_ok = type_ok || parts[5] == t;
  if (!type_ok || parts[6].empty()) return false;
  for (char c : parts[6]) {
    if (!is_name_byte(c)) return false;
  }
  return true;
}

std::string check_state_machine_arn(std::string_view text) {
  return checked(text, {"stateMachine"}, "Choose a valid state machine.");
}

std::string check_execution_arn(std::string_view text) {
  return checked(text, {"execution", "express"}, "Choose a valid execution.");
}

std::optional<std::string> parse_execution_status(std::string_view text) {
  if (text.empty() || text == "ALL") return std::nullopt;
  for (std::string_view s : {"RUNNING", "SUCCEEDED", "FAILED", "TIMED_OUT", "ABORTED", "PENDING_REDRIVE"}) {
    if (text == s) return std::string(s);
  }
  throw UserError("Choose a valid execution status.");
}

bool validate_execution_name(std::string_view name) {
  constexpr std::string_view kForbidden = "<>{}[]?*\"#%\\^|~`$&,;:/";
  std::size_t count = 0;
  for (std::size_t i = 0; i < name.size();) {
    char32_t cp = 0;
    const std::size_t n = utf8_sequence(name, i, &cp);
    if (n == 0) return false;
    i += n;
    ++count;
    if (is_white_space(cp) || cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return false;
    if (cp < 0x80 && kForbidden.find(static_cast<char>(cp)) != std::string_view::npos) return false;
  }
  return count >= 1 && count <= 80;
}

std::optional<std::int64_t> epoch_millis(const Json* seconds) {
  if (!seconds || !seconds->is_number()) return std::nullopt;
  if (seconds->is_number_integer()) {
    if (seconds->is_number_unsigned()) {
      const auto s = seconds->get<std::uint64_t>();
      if (s > static_cast<std::uint64_t>(INT64_MAX / 1000)) return std::nullopt;
      return static_cast<std::int64_t>(s) * 1000;
    }
    const auto s = seconds->get<std::int64_t>();
    if (s > INT64_MAX / 1000 || s < INT64_MIN / 1000) return std::nullopt;
    return s * 1000;
  }
  // Rounded to microseconds first, so 1.001 seconds is 1001 ms and not 1000.999…
  const double micros = std::round(seconds->get<double>() * 1e6);
  const double millis = std::floor(micros / 1000);
  if (!std::isfinite(millis) || millis >= 9.2e18 || millis <= -9.2e18) return std::nullopt;
  return static_cast<std::int64_t>(millis);
}

}  // namespace calderix::sfn
