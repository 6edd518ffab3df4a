// One key of a cache as the key view shows it: its metadata (type, time to live, encoding,
// memory, length) and one page of its value shaped by type, sized so one answer stays near
// 4 MiB. Every command only reads; where the user's access rules hide a piece, the piece is
// left empty and the rest is still shown.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.hpp"
#include "s3/previews/value_preview.hpp"
#include "valkey/key_scan.hpp"

namespace calderix::valkey {

struct KeyRequest {
  std::string key;  // Base64 of the key's bytes
  std::optional<std::string> cursor;
  std::optional<std::uint64_t> offset;
  std::optional<std::string> before;
  std::optional<std::uint64_t> limit;
  bool full = false;
};

struct KeyDetail {
  KeyName key;
  std::string type;
  std::optional<std::int64_t> ttlMs;
  std::optional<std::string> encoding;
  std::optional<std::int64_t> memoryBytes;
  std::optional<std::int64_t> length;
  std::uint64_t pageSize = 0;
  Json body;  // the value page: "kind" first, then the kind's own keys
  std::vector<std::string> notes;
};

inline constexpr std::uint64_t kKeyPageBudget = 4194304;

// The number of items one page asks for: the wanted size (limit clamped to 1..500, else 100),
// lowered so that the page's items take about 4 MiB by the key's average item size, never
// below 10.
std::uint64_t key_page_size(std::optional<std::int64_t> length, std::optional<std::int64_t> memory_bytes,
                            std::optional<std::uint64_t> limit);

// The LRANGE/ZRANGE bounds of a page: none when the last index would lie beyond what the cache
// takes (a signed 64-bit index), so such a page is empty.
struct IndexRange {
  std::int64_t start = 0;
  std::int64_t stop = 0;
};
std::optional<IndexRange> page_index_range(std::uint64_t offset, std::uint64_t page_size);
// The next page's first index: offset + page size when that is below the length.
std::optional<std::uint64_t> next_page_offset(std::uint64_t offset, std::uint64_t page_size,
                                              std::optional<std::int64_t> length);

// key: the decoded bytes (1 to 65,536).
Task<KeyDetail> read_key(CacheConnection& connection, std::string key, KeyRequest request);

s3::ValuePreview reply_to_value_preview(const RespValue& reply);
bool is_valid_stream_id(std::string_view text);

Json to_json(KeyDetail detail);
Json preview_json(const RespValue& reply);

}  // namespace calderix::valkey
