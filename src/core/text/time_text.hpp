// Times as text: ISO 8601 / RFC 3339 and HTTP dates read, ISO 8601 UTC written.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace calderix {

// An ISO 8601 time ("2024-05-01T12:34:56.789Z"; "t" or a space may stand for "T", an offset
// "+hh:mm" or "+hhmm" for "Z", none at all means UTC) as whole milliseconds since the Unix
// epoch, extra fraction digits dropped; none when unreadable.
std::optional<std::int64_t> parse_iso8601_ms(std::string_view text);

// An HTTP date ("Tue, 02 Jan 2024 03:04:05 GMT") as milliseconds since the Unix epoch.
std::optional<std::int64_t> parse_http_date_ms(std::string_view text);

// Either form above, ASCII blanks around it ignored. False when unreadable.
bool parse_time(std::string_view text, std::chrono::system_clock::time_point& out);

// "2024-01-02T03:04:05Z", or with milliseconds "2024-01-02T03:04:05.678Z".
std::string format_iso8601(std::chrono::system_clock::time_point t, bool with_millis = false);

}  // namespace calderix
