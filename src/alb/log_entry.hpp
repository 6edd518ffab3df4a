// One line of an Application Load Balancer access log: its fields as the published format writes
// them (space-separated, quoted fields unescaped) and the entry made of them. The fields are views
// into the line or into the splitter's own buffer, valid until the splitter reads the next line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace calderix::alb {

// Splits lines into fields, reusing its buffers from one line to the next.
class LineSplitter {
 public:
  // Fields are separated by runs of spaces. A field opening with a double quote runs to the next
  // unescaped quote (or the end of the line); inside it a backslash escapes the next character,
  // and a backslash with nothing after it is dropped.
  const std::vector<std::string_view>& split(std::string_view line);
  // Whether the line last split was all ASCII (none of its bytes above 0x7f).
  bool ascii() const { return ascii_; }

 private:
  std::vector<std::string_view> fields_;
  std::string unescaped_;
  // Bit i % 64 of word i / 64 for byte i of the line: its spaces, and its quotes and backslashes.
  std::vector<std::uint64_t> spaces_, specials_;
  bool ascii_ = true;
};

struct AlbLogEntry {
  const std::vector<std::string_view>* fields = nullptr;
  std::int64_t time = 0;  // epoch ms, UTC
  double request_time = -1;
  double target_time = -1;
  double response_time = -1;
  std::uint64_t received_bytes = 0;
  std::uint64_t sent_bytes = 0;
  std::optional<std::uint16_t> elb_status;
  std::optional<std::uint16_t> target_status;

  // A position past the end of the line reads as an empty field.
  std::string_view field(std::size_t i) const { return i < fields->size() ? (*fields)[i] : std::string_view(); }
  std::size_t field_count() const { return fields->size(); }
  bool has_latency() const { return request_time >= 0 && target_time >= 0 && response_time >= 0; }
  double total_ms() const { return (request_time + target_time + response_time) * 1000; }
};

// The entry of a line's fields, or none when the line is rejected (fewer than 13 fields, a time
// that is not RFC 3339 with an offset, a processing time that is not a finite number or "-").
std::optional<AlbLogEntry> parse_log_entry(const std::vector<std::string_view>& fields);

struct RequestParts {
  std::string_view method;
  std::string_view target;
};
// The method and request target of the request field ("GET /cart?id=7 HTTP/1.1").
RequestParts split_request(std::string_view request);

// The address of "address:port" ("[2001:db8::7]:443" gives "2001:db8::7").
std::string_view client_address(std::string_view text);

}  // namespace calderix::alb
