// Hashes, HMAC and the URI and time encodings that AWS signing and protocols use.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace calderix::aws {

std::string sha256_hex(std::string_view data);
std::string sha256_raw(std::string_view data);
std::string hmac_sha256_raw(std::string_view key, std::string_view data);
std::string hex_lower(std::string_view bytes);
std::string base64_encode(std::string_view bytes);

// Percent-encodes every byte outside A-Z a-z 0-9 "-" "_" "." "~" (upper-case hex).
// keep_slash leaves "/" as it is (object keys in S3 paths).
std::string uri_encode(std::string_view text, bool keep_slash = false);
// Decodes %XX sequences ("+" stays "+").
std::string uri_decode(std::string_view text);

// 20240102T030405Z and 20240102
std::string amz_date(std::chrono::system_clock::time_point t);
std::string amz_day(std::chrono::system_clock::time_point t);
// Parses RFC 3339 / ISO 8601 UTC times ("2024-01-02T03:04:05Z", fractional seconds and
// "+00:00" accepted) and HTTP dates ("Tue, 02 Jan 2024 03:04:05 GMT"). False when unreadable.
bool parse_time(std::string_view text, std::chrono::system_clock::time_point& out);
std::string iso8601(std::chrono::system_clock::time_point t);  // 2024-01-02T03:04:05Z

std::string ascii_lower(std::string_view s);
std::string trim(std::string_view s);

}  // namespace calderix::aws
