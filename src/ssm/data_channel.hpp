// The data channel as the session loop uses it: read the next frame, send a binary frame, send
// a ping, send a close frame, cut the connection. The loop allows one read and one write in
// flight at a time. The WebSocket implementation (open_data_channel, session_start.hpp) is the
// only one the program uses; the interface keeps Beast out of the loop's headers.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "core/runtime.hpp"

namespace calderix::ssm {

struct ChannelFrame {
  enum class Kind { Binary, Text, Closed, Failed };
  Kind kind = Kind::Closed;
  std::string bytes;
};

class DataChannel {
 public:
  virtual ~DataChannel() = default;
  // The next data frame; Closed for a close frame or the end of the stream, Failed for a read error.
  virtual Task<ChannelFrame> read() = 0;
  virtual Task<bool> write_binary(std::string_view bytes) = 0;
  // Several binary frames in order, sent together where the channel can; false when one failed.
  virtual Task<bool> write_binaries(std::span<const std::string_view> frames) {
    for (const std::string_view frame : frames) {
      const bool ok = co_await write_binary(frame);
      if (!ok) co_return false;
    }
    co_return true;
  }
  virtual Task<bool> write_text(std::string_view text) = 0;
  virtual Task<bool> ping(std::string_view payload) = 0;
  // A close frame without code or reason; the outcome is not reported.
  virtual Task<void> close() = 0;
  // Cuts the connection at once: operations in flight end with a failure.
  virtual void abort() = 0;
  // Called for every ping and pong frame received while a read is in flight.
  virtual void on_control_frame(std::function<void()> callback) = 0;
};

}  // namespace calderix::ssm
