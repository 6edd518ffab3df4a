/*
 * Refuses a connect request whose texts or ports break a rule, before anything is run with them.
 * Text fields go through `check_text_field`, whose character tests share one walk over the decoded
 * code points that stops at the first hit. `validate_connect_target` takes the fields in a fixed
 * order and returns at the first failure, so a request with several bad fields reports one.
 */
#include "postgres/connect_target.hpp"

#include "core/text/utf8.hpp"
#include "core/text/white_space.hpp"

namespace calderix::postgres {

namespace {

// The C0 controls, DEL (127) and the C1 controls: tab (9) is refused, a no-break space (160) is
// not.
bool is_control(char32_t cp) { return cp <= 31 || (cp >= 127 && cp <= 159); }

// Calls f for each code point; invalid bytes arrive as U+FFFD.
template <class F>
bool any_code_point(std::string_view text, F f) {
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0xFFFD;
    auto n = utf8_sequence(text, i, &cp);
    // An undecodable byte counts as one step; with a step of 0 the loop would never end.
    if (n == 0) n = 1;
    if (f(cp)) return true;
    i += n;
  }
  return false;
}

}  // namespace

std::optional<std::string> validate_target_key(std::string_view key) {
  if (key.size() > 512 || trim_whitespace(key).empty() || any_code_point(key, is_control)) {
    return std::string("Invalid RDS target");
  }
  return std::nullopt;
}

std::optional<std::string> check_text_field(std::string_view text, std::string_view label, std::size_t max_bytes,
                                            bool allow_white_space) {
  // The blank test must stay ahead of `text.front()`, which is undefined on an empty text.
  bool bad = text.size() > max_bytes || trim_whitespace(text).empty() ||
             text.find('\0') != std::string_view::npos || text.front() == '-' || any_code_point(text, is_control) ||
             (!allow_white_space && any_code_point(text, is_white_space));
  if (bad) return "Invalid " + std::string(label);
  return std::nullopt;
}

bool uses_tunnel(const ConnectRequest& request) { return request.tunnel_id && !request.tunnel_id->empty(); }

std::optional<std::string> validate_connect_target(const ConnectRequest& request, bool through_tunnel) {
  if (auto e = check_text_field(request.profile, "AWS profile", 128, false)) return e;
  if (auto e = check_text_field(request.region, "AWS region", 64, false)) return e;
  if (auto e = check_text_field(request.host, "RDS host", 255, false)) return e;
  // Refuses a URL or a host with its port, such as "db:5432"; the port has its own field.
  if (request.host.find_first_of("/:") != std::string::npos) return std::string("Invalid RDS host");
  if (request.port == 0) return std::string("RDS port must be between 1 and 65535");
  if (!through_tunnel && request.local_port == 0) return std::string("RDS local port must be between 1 and 65535");
  if (auto e = check_text_field(request.database, "database", 128, true)) return e;
  if (auto e = check_text_field(request.user, "database user", 128, false)) return e;
  return std::nullopt;
}

}  // namespace calderix::postgres
