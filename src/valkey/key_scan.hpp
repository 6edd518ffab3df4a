// One page of a cache's key space: SCAN with a pattern, a count and an optional type, then the
// type and remaining time to live of every key on the page in one pipelined round trip, so the
// key list can show a type badge and an expiry without a round trip per key. One reply gives at
// most kMaxKeysPerScanReply keys; the rest are read past and the page says it was cut. Keys are bytes;
// they travel to the pages as text (when UTF-8) and always as Base64.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json/json_fwd.hpp"
#include "valkey/cache_connection.hpp"

namespace calderix::valkey {

struct KeyName {
  std::optional<std::string> text;  // the bytes when they are valid UTF-8
  std::string base64;
};

struct ScannedKey {
  KeyName key;
  std::optional<std::string> type;
  std::optional<std::int64_t> ttlMs;
  bool noAccess = false;
};

// The most keys taken from one SCAN reply; a cache may answer with any number.
inline constexpr std::size_t kMaxKeysPerScanReply = 1000;

struct ScanPage {
  std::string cursor;
  std::vector<ScannedKey> keys;
  bool cut = false;  // the reply held more keys than kMaxKeysPerScanReply; the rest were skipped
};

// The arguments of valkey_scan after their checks.
struct ScanRequest {
  std::string cursor;   // 1 to 20 digits
  std::string pattern;  // "*" when none was given
  std::string count;    // "1" to "500"
  std::optional<std::string> type;
};

// Checks and defaults the page's arguments; CacheError (request) with the sentence for the
// first one that is wrong.
ScanRequest check_scan_arguments(std::string cursor, std::optional<std::string> pattern,
                                 std::optional<std::string> type_filter, std::optional<std::uint64_t> count);

Task<ScanPage> scan_keys(CacheConnection& connection, ScanRequest request);

// The next cursor and the element replies of a SCAN, HSCAN or SSCAN reply; CacheError
// (connection) "The cache sent an unexpected SCAN reply." for another shape.
std::pair<std::string, std::vector<RespValue>> map_scan_reply(RespValue reply);

// The bytes of a simple or bulk string reply; none for any other kind.
const std::string* reply_bytes(const RespValue& value);

KeyName key_name_from_bytes(std::string_view bytes);

// 1 to 20 ASCII digits.
bool is_cursor_text(std::string_view text);

Json to_json(const KeyName& name);
Json to_json(const ScanPage& page);

}  // namespace calderix::valkey
