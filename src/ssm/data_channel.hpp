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
  // Rejected: a binary frame the channel's own check refused (checks_binaries).
  enum class Kind { Binary, Text, Closed, Failed, Rejected };
  Kind kind = Kind::Closed;
  std::string bytes;
};

// Takes one frame of a batch: its kind and bytes, which are valid only during the call. False
// to stop the batch there.
using FrameSink = std::function<bool(ChannelFrame::Kind, std::string_view)>;

class DataChannel {
 public:
  virtual ~DataChannel() = default;
  // The next data frame; Closed for a close frame or the end of the stream, Failed for a read error.
  virtual Task<ChannelFrame> read() = 0;
  // Waits for the next data frame, then hands every frame in hand to take, in order, without a
  // copy or a wait between them, until take says stop (the frames after that one stay for the
  // next call) or none is left. Closed and Failed come as frames too, with no bytes, and end
  // the batch.
  virtual Task<void> read_some(const FrameSink& take) {
    const ChannelFrame frame = co_await read();
    take(frame.kind, frame.bytes);
  }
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
  // Whether every binary frame handed over has passed the check the channel was opened with
  // (a frame that failed it comes as Rejected), so the reader need not make it again.
  virtual bool checks_binaries() const { return false; }
};

}  // namespace calderix::ssm
