// The checks of a connect request before anything is run: the target key, each text field
// (length, blank, NUL, a leading "-", control characters, white space where not allowed) and
// the ports. Each answers nothing or the first sentence.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "records/postgres_connect_request.hpp"

namespace calderix::postgres {

// "Invalid RDS target" unless the key is at most 512 bytes, not blank and free of control
// characters.
std::optional<std::string> validate_target_key(std::string_view key);

// "Invalid {label}" when the text breaks a rule.
std::optional<std::string> check_text_field(std::string_view text, std::string_view label, std::size_t max_bytes,
                                            bool allow_white_space);

// The request's fields in order; `through_tunnel` leaves the local port unchecked.
std::optional<std::string> validate_connect_target(const ConnectRequest& request, bool through_tunnel);

// True when the request names a tunnel (a tunnel id that is not empty).
bool uses_tunnel(const ConnectRequest& request);

}  // namespace calderix::postgres
