// WebSocket frames as a client writes and reads them: frames we send are masked and final;
// frames from the server are unmasked, may be fragmented, and are read straight out of a
// buffer, as many as one network read brought, without a hand-off per frame.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace calderix::ssm::ws {

enum Opcode : std::uint8_t { kContinuation = 0, kText = 1, kBinary = 2, kClose = 8, kPing = 9, kPong = 10 };

// The size of one client frame around a payload of n bytes.
std::size_t client_frame_size(std::size_t n);
// Writes one final frame masked with key at out, which has room for client_frame_size bytes.
void write_client_frame(char* out, Opcode opcode, std::string_view payload, std::uint32_t key);
// Appends one final frame masked with key.
void append_client_frame(std::string& out, Opcode opcode, std::string_view payload, std::uint32_t key);

// A whole message or control frame.
struct Message {
  Opcode opcode;  // text, binary, close, ping or pong
  std::string bytes;
};
// The same without a copy: the bytes lie in the buffer given to next_view, or, for a message
// joined from fragments, in the reader itself until its next call.
struct MessageView {
  Opcode opcode;
  std::string_view bytes;
};
struct NeedMore {};
struct FrameError {};

// Reads frames from the server. Data frames are joined into messages of at most max_message
// bytes; control frames come out as they arrive, between the fragments of a message too.
class FrameReader {
 public:
  explicit FrameReader(std::size_t max_message) : max_message_(max_message) {}
  // The next message from the start of bytes, removing what it used (a fragment is kept here
  // until its message is whole). NeedMore when bytes hold no whole frame yet.
  std::variant<Message, NeedMore, FrameError> next(std::string_view& bytes);
  // As next, the message left where it lies.
  std::variant<MessageView, NeedMore, FrameError> next_view(std::string_view& bytes);

 private:
  std::size_t max_message_;
  bool in_message_ = false;
  Opcode message_opcode_ = kBinary;
  std::string message_;
  bool joined_out_ = false;  // message_ was handed out whole: emptied at the next call
};

}  // namespace calderix::ssm::ws
