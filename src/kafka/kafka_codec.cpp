/*
 * Encodes and decodes the Kafka primitives whose form depends on the flexible flag, plus the
 * varints beneath them. Classic lengths are signed fixed-width numbers with -1 for null; compact
 * ones are varints holding the length plus one, which leaves 0 for null. Multi-byte reads on the
 * Reader end in take, the one place that checks bounds and moves the position, so a short input
 * throws there.
 */
#include "kafka/kafka_codec.hpp"

#include <climits>

namespace calderix::kafka {

// Sends seven bits per byte, lowest first, with the high bit meaning more follow: 300 goes out as
// 0xAC 0x02.
void Writer::uvarint(std::uint64_t v) {
  while (v >= 0x80) {
    out_ += static_cast<char>((v & 0x7f) | 0x80);
    v >>= 7;
  }
  out_ += static_cast<char>(v);
}

void Writer::string(std::string_view s) {
  // The classic length is a signed 16-bit number, so a longer string would wrap into a negative
  // length.
  if (s.size() > 0x7fff && !flexible_) throw CodecError("string too long");
  if (flexible_) uvarint(s.size() + 1);
  else i16(static_cast<std::int16_t>(s.size()));
  out_ += s;
}

void Writer::nullable_string(const std::optional<std::string>& s) {
  if (s) return string(*s);
  if (flexible_) uvarint(0);
  else i16(-1);
}

void Writer::bytes(std::string_view b) {
  if (flexible_) uvarint(b.size() + 1);
  else i32(static_cast<std::int32_t>(b.size()));
  out_ += b;
}

void Writer::array_length(std::int64_t n) {
  if (flexible_) uvarint(n < 0 ? 0 : static_cast<std::uint64_t>(n) + 1);
  else i32(n < 0 ? -1 : static_cast<std::int32_t>(n));
}

std::string_view Reader::take(std::size_t n) {
  if (n > remaining()) throw CodecError("truncated");
  auto out = in_.substr(at_, n);
  at_ += n;
  return out;
}

std::uint64_t Reader::be(int n) {
  auto bytes = take(static_cast<std::size_t>(n));
  std::uint64_t v = 0;
  // Reading as unsigned char keeps a byte such as 0xFF from sign-extending over the bits already
  // gathered.
  for (unsigned char c : bytes) v = (v << 8) | c;
  return v;
}

std::uint64_t Reader::uvarint() {
  std::uint64_t v = 0;
  // Shifts run from 0 to 63, so at most ten bytes are read before the varint is refused.
  for (int shift = 0; shift < 64; shift += 7) {
    auto byte = static_cast<unsigned char>(take(1)[0]);
    v |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
    if (!(byte & 0x80)) return v;
  }
  throw CodecError("varint too long");
}

// A compact length: the varint less one, 0 for null. A varint past the signed range is no length.
std::int64_t Reader::compact_length() {
  const std::uint64_t n = uvarint();
  if (n > static_cast<std::uint64_t>(INT64_MAX)) throw CodecError("bad length");
  return static_cast<std::int64_t>(n) - 1;
}

std::int64_t Reader::length() {
  if (flexible_) return compact_length();
  return i16();
}

std::string Reader::string() {
  auto s = nullable_string();
  if (!s) throw CodecError("null string");
  return std::move(*s);
}

std::optional<std::string> Reader::nullable_string() {
  auto n = length();
  if (n < -1) throw CodecError("bad string length");
  if (n == -1) return std::nullopt;
  return std::string(take(static_cast<std::size_t>(n)));
}

std::optional<std::string_view> Reader::nullable_bytes() {
  std::int64_t n = flexible_ ? compact_length() : i32();
  if (n < -1) throw CodecError("bad bytes length");
  if (n == -1) return std::nullopt;
  return take(static_cast<std::size_t>(n));
}

std::string_view Reader::bytes() {
  auto b = nullable_bytes();
  if (!b) throw CodecError("null bytes");
  return *b;
}

std::int64_t Reader::array_length() {
  std::int64_t n = flexible_ ? compact_length() : i32();
  if (n < -1) throw CodecError("bad array length");
  if (n > static_cast<std::int64_t>(remaining())) throw CodecError("array longer than its bytes");
  return n;
}

void Reader::tags() {
  if (!flexible_) return;
  auto count = uvarint();
  for (std::uint64_t i = 0; i < count; ++i) {
    uvarint();  // tag
    auto size = uvarint();
    // Compared in 64 bits before the cast, which could cut a huge size down to a small one where
    // size_t is narrower.
    if (size > remaining()) throw CodecError("truncated tagged field");
    take(static_cast<std::size_t>(size));
  }
}

}  // namespace calderix::kafka
