/*
 * Turns stream data into smux frames and cuts a receive buffer back into them. The control and
 * data writers share one header writer, whose byte order the parser undoes. Nothing is kept
 * between calls: an unfinished frame stays in the caller's buffer, which must come back with the
 * next payload appended.
 */
#include "ssm/smux.hpp"

namespace calderix::ssm {

namespace {

void append_header(std::string& out, std::uint8_t command, std::uint16_t length, std::uint32_t stream_id) {
  const char header[kSmuxHeaderSize] = {
      1,
      static_cast<char>(command),
      static_cast<char>(length & 0xff),
      static_cast<char>(length >> 8),
      static_cast<char>(stream_id & 0xff),
      static_cast<char>((stream_id >> 8) & 0xff),
      static_cast<char>((stream_id >> 16) & 0xff),
      static_cast<char>(stream_id >> 24),
  };
  out.append(header, kSmuxHeaderSize);
}

// Without the cast to an unsigned byte, a signed char of 0x80 would widen to 0xffffff80 and spoil
// the lengths and ids built from it.
std::uint32_t byte_at(const std::string& s, std::size_t i) { return static_cast<std::uint8_t>(s[i]); }

}  // namespace

std::optional<std::vector<SmuxFrame>> parse_smux_frames(std::string& buffer) {
  std::vector<SmuxFrame> frames;
  std::size_t at = 0;
  while (buffer.size() - at >= kSmuxHeaderSize) {
    const std::uint32_t version = byte_at(buffer, at);
    // Bytes are erased only after the loop, so this return leaves the buffer whole and drops the
    // frames already read in this call.
    if (version != 1 && version != 2) return std::nullopt;
    const std::size_t length = byte_at(buffer, at + 2) | (byte_at(buffer, at + 3) << 8);
    if (buffer.size() - at - kSmuxHeaderSize < length) break;
    SmuxFrame frame;
    frame.command = static_cast<std::uint8_t>(byte_at(buffer, at + 1));
    frame.stream_id = byte_at(buffer, at + 4) | (byte_at(buffer, at + 5) << 8) | (byte_at(buffer, at + 6) << 16) |
                      (byte_at(buffer, at + 7) << 24);
    frame.data = buffer.substr(at + kSmuxHeaderSize, length);
    frames.push_back(std::move(frame));
    at += kSmuxHeaderSize + length;
  }
  buffer.erase(0, at);
  return frames;
}

std::string smux_control_frame(std::uint8_t command, std::uint32_t stream_id) {
  std::string out;
  append_header(out, command, 0, stream_id);
  return out;
}

std::string smux_data_frames(std::uint32_t stream_id, std::string_view data) {
  std::string out;
  append_smux_data_frames(out, stream_id, data);
  return out;
}

void append_smux_data_frames(std::string& out, std::uint32_t stream_id, std::string_view data) {
  // 40,000 bytes make two frames, of 32,768 and 7,232, with 16 bytes of headers; empty data makes
  // no frame.
  out.reserve(out.size() + data.size() + (data.size() / kMaxPshData + 1) * kSmuxHeaderSize);
  for (std::size_t at = 0; at < data.size(); at += kMaxPshData) {
    const std::string_view piece = data.substr(at, kMaxPshData);
    append_header(out, kSmuxPsh, static_cast<std::uint16_t>(piece.size()), stream_id);
    out.append(piece);
  }
}

}  // namespace calderix::ssm
