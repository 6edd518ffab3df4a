/*
 * Cuts a byte stream into AWS event-stream messages. feed collects bytes in buffer_, checks the
 * lengths and both checksums of the message at start_, and hands each complete one to decode,
 * which copies out headers and payload. start_ marks how much of buffer_ is already decoded. Any
 * exception while decoding sets failed_, and later calls throw at once, because message boundaries
 * can no longer be found.
 */
#include "logs/event_stream.hpp"

#include <zlib.h>

namespace calderix::logs {

namespace {

constexpr std::size_t kPrelude = 12;
constexpr std::size_t kMinMessage = 16;  // prelude and message CRC

std::uint32_t be32(const char* p) {
  // Read as unsigned, or bytes from 0x80 up would be sign-extended and spoil the result.
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return (std::uint32_t(u[0]) << 24) | (std::uint32_t(u[1]) << 16) | (std::uint32_t(u[2]) << 8) | std::uint32_t(u[3]);
}

std::uint64_t be_n(const char* p, std::size_t n) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}

std::uint32_t crc_of(std::string_view bytes) {
  return static_cast<std::uint32_t>(
      crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// The signed value of n big-endian bytes.
std::int64_t signed_of(const char* p, std::size_t n) {
  const std::uint64_t v = be_n(p, n);
  // Eight bytes already fill the type. Shorter values are sign-extended by flipping the sign bit
  // and subtracting it: for the byte 0xFF, 255 ^ 128 = 127 and 127 - 128 = -1.
  if (n == 8) return static_cast<std::int64_t>(v);
  const std::uint64_t sign = std::uint64_t(1) << (8 * n - 1);
  return static_cast<std::int64_t>((v ^ sign)) - static_cast<std::int64_t>(sign);
}

}  // namespace

void EventStreamDecoder::feed(std::string_view bytes, std::vector<EventStreamMessage>& out) {
  if (failed_) throw EventStreamError("the event stream already failed");
  buffer_.append(bytes);
  try {
    while (buffer_.size() - start_ >= kPrelude) {
      const char* p = buffer_.data() + start_;
      const std::uint32_t total = be32(p);
      const std::uint32_t headers = be32(p + 4);
      // Checked before the lengths are used, so a damaged length does not make the decoder wait
      // for bytes that will not come.
      if (crc_of(std::string_view(p, 8)) != be32(p + 8)) throw EventStreamError("prelude checksum mismatch");
      if (total > max_message_) throw EventStreamError("event stream message too large");
      // The first test keeps the subtraction from wrapping below zero. With a total of 40, the
      // headers may take at most 24 bytes.
      if (total < kMinMessage || headers > total - kMinMessage) throw EventStreamError("event stream lengths are not valid");
      // The rest of the message has not arrived; the next feed starts again at its prelude.
      if (buffer_.size() - start_ < total) break;
      const std::string_view message(p, total);
      if (crc_of(message.substr(0, total - 4)) != be32(p + total - 4)) throw EventStreamError("message checksum mismatch");
      out.push_back(decode(message));
      start_ += total;
    }
  } catch (...) {
    failed_ = true;
    throw;
  }
  // Keep the buffer small: drop what has been decoded once it dominates.
  if (start_ > 0 && start_ >= buffer_.size() / 2) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
}

// Relies on feed for the lengths and checksums; only the inside of the header block is checked
// here.
EventStreamMessage EventStreamDecoder::decode(std::string_view message) const {
  const std::uint32_t total = be32(message.data());
  const std::uint32_t headers_length = be32(message.data() + 4);
  EventStreamMessage m;
  std::string_view h = message.substr(kPrelude, headers_length);
  auto need = [&](std::size_t n) {
    if (h.size() < n) throw EventStreamError("event stream header is cut short");
  };
  while (!h.empty()) {
    const std::size_t name_length = static_cast<unsigned char>(h[0]);
    // The length byte, the name and the type byte.
    need(1 + name_length + 1);
    std::string name(h.substr(1, name_length));
    const int type = static_cast<unsigned char>(h[1 + name_length]);
    h.remove_prefix(2 + name_length);
    std::string value;
    switch (type) {
      // Types 0 and 1 carry the boolean in the type itself, so no value bytes follow.
      case 0: value = "true"; break;
      case 1: value = "false"; break;
      case 2: need(1); value = std::to_string(signed_of(h.data(), 1)); h.remove_prefix(1); break;
      case 3: need(2); value = std::to_string(signed_of(h.data(), 2)); h.remove_prefix(2); break;
      case 4: need(4); value = std::to_string(signed_of(h.data(), 4)); h.remove_prefix(4); break;
      case 5: need(8); value = std::to_string(signed_of(h.data(), 8)); h.remove_prefix(8); break;
      case 6:
      case 7: {
        // Byte arrays and strings share one form: a two-byte length, then that many bytes.
        need(2);
        const std::size_t n = be_n(h.data(), 2);
        need(2 + n);
        value = std::string(h.substr(2, n));
        h.remove_prefix(2 + n);
        break;
      }
      case 8: need(8); value = std::string(h.substr(0, 8)); h.remove_prefix(8); break;
      case 9: need(16); value = std::string(h.substr(0, 16)); h.remove_prefix(16); break;
      default: throw EventStreamError("unknown event stream header type");
    }
    // If a name is repeated, the last value stays.
    m.headers[std::move(name)] = std::move(value);
  }
  // What lies between the headers and the closing CRC: with a total of 40 and 10 header bytes, 40
  // - 12 - 10 - 4 = 14 bytes.
  m.payload = std::string(message.substr(kPrelude + headers_length, total - kPrelude - headers_length - 4));
  return m;
}

}  // namespace calderix::logs
