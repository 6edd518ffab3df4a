// The stream multiplexing frames the agent speaks inside stream-data payloads: an 8-byte
// little-endian header (version, command, data length, stream id) and the data. Versions 1
// and 2 are read; version 1 is written. One payload may carry several frames and one frame
// may span payloads, so parsing works on a receive buffer and leaves incomplete frames in it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace calderix::ssm {

inline constexpr std::uint8_t kSmuxSyn = 0, kSmuxFin = 1, kSmuxPsh = 2;
inline constexpr std::size_t kSmuxHeaderSize = 8;
inline constexpr std::size_t kMaxPshData = 32768;

struct SmuxFrame {
  std::uint32_t stream_id = 0;
  std::uint8_t command = 0;
  std::string data;
};

// The whole frames at the start of buffer, their bytes removed from it; none (and the buffer
// untouched) when a frame carries a version other than 1 or 2.
std::optional<std::vector<SmuxFrame>> parse_smux_frames(std::string& buffer);

// A SYN or FIN frame (no data).
std::string smux_control_frame(std::uint8_t command, std::uint32_t stream_id);
// Data as PSH frames of at most 32,768 bytes each, back to back in one buffer.
std::string smux_data_frames(std::uint32_t stream_id, std::string_view data);
// The same appended to out.
void append_smux_data_frames(std::string& out, std::uint32_t stream_id, std::string_view data);

}  // namespace calderix::ssm
