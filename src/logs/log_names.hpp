// The checks of names and tokens that the Logs commands share (and the Lambda log search and
// the ECS container logs use too): pure functions of their arguments.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace calderix::logs {

// 1 to 512 bytes, each an ASCII letter or digit or one of . _ - / #. Callers trim first.
bool is_valid_log_group_name(std::string_view name);

// 1 to 512 UTF-8 bytes with no ":" or "*" and no control character (below U+0020, U+007F to
// U+009F); any other character, blanks included, is allowed. Nothing is trimmed.
bool is_valid_log_stream_name(std::string_view name);

// True when the text holds a character below U+0020 or from U+007F to U+009F.
bool has_control_character(std::string_view text);

// The continuation token a page hands back: none for an absent or empty token, the token
// unchanged when it is at most 4,096 bytes without control characters; otherwise
// kPageTokenInvalid is thrown as a UserError.
std::optional<std::string> validate_page_token(const std::optional<std::string>& token);

}  // namespace calderix::logs
