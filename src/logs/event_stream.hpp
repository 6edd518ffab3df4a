// An incremental decoder of AWS event-stream messages (the answer of StartLiveTail): bytes go
// in as the transfer delivers them, in pieces of any size, and whole messages come out.
//
// A message: a 12-byte prelude (total length and headers length, big-endian, then the CRC32
// of those 8 bytes), the headers (name length, name, value type, value), the payload and the
// CRC32 of everything before it. A message longer than the cap, a length that cannot hold its
// parts, a bad CRC or a malformed header ends the stream: feed() throws EventStreamError and
// the decoder stays failed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace calderix::logs {

class EventStreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct EventStreamMessage {
  // Headers as text: strings as they are, integers and booleans in decimal or "true"/"false";
  // byte arrays, timestamps and UUIDs are kept as their raw bytes.
  std::map<std::string, std::string> headers;
  std::string payload;

  const std::string* header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? nullptr : &it->second;
  }
};

class EventStreamDecoder {
 public:
  static constexpr std::size_t kDefaultMaxMessage = 16 * 1024 * 1024;

  explicit EventStreamDecoder(std::size_t max_message = kDefaultMaxMessage) : max_message_(max_message) {}

  // Appends the bytes and moves every message they complete into `out`.
  void feed(std::string_view bytes, std::vector<EventStreamMessage>& out);

  // Bytes held of a message not yet complete.
  std::size_t pending() const { return buffer_.size() - start_; }

 private:
  EventStreamMessage decode(std::string_view message) const;

  std::size_t max_message_;
  std::string buffer_;
  std::size_t start_ = 0;
  bool failed_ = false;
};

}  // namespace calderix::logs
