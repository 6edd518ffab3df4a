// RESP2, the request/reply protocol of Valkey and Redis OSS, and nothing else: a command
// becomes wire bytes, and replies are read incrementally out of whatever bytes have arrived,
// one complete reply at a time. The reader keeps its place between calls, so a reply may come
// over any number of reads, and its limits keep an oversized, over-deep or malformed reply
// from exhausting memory: a bulk string costs at most the capture limit however long it is
// announced to be, and an array reserves at most 1,024 items before they arrive.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace calderix::valkey {

struct RespValue;
using RespArray = std::vector<RespValue>;

struct RespSimple {
  std::string text;  // UTF-8, invalid sequences replaced
  bool operator==(const RespSimple&) const = default;
};
struct RespError {
  std::string text;  // the cache's error message without the "-"
  bool operator==(const RespError&) const = default;
};
struct RespBulk {
  std::string bytes;              // at most the capture limit
  std::uint64_t full_length = 0;  // as the cache announced it
  bool truncated = false;         // fewer bytes captured than announced
  bool operator==(const RespBulk&) const = default;
};
struct RespNil {
  bool operator==(const RespNil&) const = default;
};

struct RespValue {
  std::variant<RespSimple, RespError, std::int64_t, RespBulk, RespNil, RespArray> v;
  bool operator==(const RespValue&) const = default;
};

inline constexpr std::size_t kDefaultCaptureLimit = 65536;
inline constexpr std::size_t kWholeValueCaptureLimit = 10485760;

// The reading state of one connection, kept for the connection's whole life.
class ReplyReader {
 public:
  static constexpr std::uint64_t kMaxReplyBytes = 67108864;
  static constexpr std::int64_t kMaxBulkLength = 67108864;
  static constexpr std::int64_t kMaxArrayItems = 1000000;
  static constexpr std::size_t kMaxDepth = 8;
  static constexpr std::size_t kMaxLine = 65536;

  std::size_t capture_limit() const { return capture_limit_; }
  void set_capture_limit(std::size_t limit) { capture_limit_ = limit; }
  // At most this many items of any one array are kept; the rest are read and dropped, and
  // counted in items_dropped() until reset_items_dropped().
  std::size_t item_limit() const { return item_limit_; }
  void set_item_limit(std::size_t limit) { item_limit_ = limit; }
  std::uint64_t items_dropped() const { return items_dropped_; }
  void reset_items_dropped() { items_dropped_ = 0; }

  struct NeedMore {};
  using Outcome = std::variant<RespValue, NeedMore, std::string>;  // the string: the failure's sentence

  // Reads from the front of input and advances it past every byte used. A complete reply
  // leaves the bytes after it in input; NeedMore means every usable byte has been taken.
  Outcome parse(std::string_view& input);

 private:
  struct Frame {
    RespArray items;
    std::int64_t expected = 0;
    std::int64_t received = 0;  // items kept and dropped
  };
  struct PendingBulk {
    RespBulk value;
    std::uint64_t remaining = 0;  // payload and the closing CR LF
  };
  // The value goes into the open arrays; a finished outermost value is returned.
  std::optional<RespValue> complete(RespValue value);

  std::vector<Frame> frames_;
  std::optional<PendingBulk> pending_;
  std::size_t capture_limit_ = kDefaultCaptureLimit;
  std::size_t item_limit_ = static_cast<std::size_t>(kMaxArrayItems);
  std::uint64_t items_dropped_ = 0;
  std::uint64_t reply_bytes_ = 0;
};

// The wire form of one command; the first argument is its name. Arguments are binary-safe.
std::string encode_command(const std::vector<std::string>& arguments);

// An optional sign and decimal digits fitting a signed 64-bit integer, nothing else.
std::optional<std::int64_t> parse_length(std::string_view payload);

// An integer, or a simple or bulk string holding one (surrounding white space ignored).
std::optional<std::int64_t> reply_as_integer(const RespValue& reply);
// A simple or bulk string as text (invalid UTF-8 replaced).
std::optional<std::string> reply_as_string(const RespValue& reply);

inline const RespError* as_error(const RespValue& reply) { return std::get_if<RespError>(&reply.v); }
inline const RespArray* as_array(const RespValue& reply) { return std::get_if<RespArray>(&reply.v); }

}  // namespace calderix::valkey
