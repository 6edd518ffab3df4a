#include "ssm/websocket_frames.hpp"

#include <cstring>

namespace calderix::ssm::ws {

namespace {

constexpr std::size_t kLargestControl = 125;

std::uint64_t read_be(const char* at, int width) {
  std::uint64_t v = 0;
  for (int i = 0; i < width; ++i) v = (v << 8) | static_cast<std::uint8_t>(at[i]);
  return v;
}

// 32 bytes as one value: the compiler uses the widest vector registers the target has.
using Block = std::uint64_t __attribute__((vector_size(32)));

// XOR with the 4-byte key, 32 bytes at a time, then eight, then one.
void mask_into(char* out, std::string_view payload, std::uint32_t key) {
  char k[4];
  std::memcpy(k, &key, 4);
  std::uint64_t wide;
  char kk[8] = {k[0], k[1], k[2], k[3], k[0], k[1], k[2], k[3]};
  std::memcpy(&wide, kk, 8);
  const Block wide_block = {wide, wide, wide, wide};
  std::size_t i = 0;
  for (; i + 32 <= payload.size(); i += 32) {
    Block v;
    std::memcpy(&v, payload.data() + i, 32);
    v ^= wide_block;
    std::memcpy(out + i, &v, 32);
  }
  for (; i + 8 <= payload.size(); i += 8) {
    std::uint64_t v;
    std::memcpy(&v, payload.data() + i, 8);
    v ^= wide;
    std::memcpy(out + i, &v, 8);
  }
  for (; i < payload.size(); ++i) out[i] = static_cast<char>(payload[i] ^ k[i & 3]);
}

}  // namespace

std::size_t client_frame_size(std::size_t n) { return (n < 126 ? 2 : n <= 0xffff ? 4 : 10) + 4 + n; }

void write_client_frame(char* out, Opcode opcode, std::string_view payload, std::uint32_t key) {
  const std::size_t n = payload.size();
  std::size_t h = 2;
  out[0] = static_cast<char>(0x80 | opcode);
  if (n < 126) {
    out[1] = static_cast<char>(0x80 | n);
  } else if (n <= 0xffff) {
    out[1] = static_cast<char>(0x80 | 126);
    out[2] = static_cast<char>(n >> 8);
    out[3] = static_cast<char>(n & 0xff);
    h = 4;
  } else {
    out[1] = static_cast<char>(0x80 | 127);
    for (int i = 0; i < 8; ++i) out[2 + i] = static_cast<char>((static_cast<std::uint64_t>(n) >> (56 - 8 * i)) & 0xff);
    h = 10;
  }
  std::memcpy(out + h, &key, 4);
  mask_into(out + h + 4, payload, key);
}

void append_client_frame(std::string& out, Opcode opcode, std::string_view payload, std::uint32_t key) {
  const std::size_t at = out.size();
  out.resize(at + client_frame_size(payload.size()));
  write_client_frame(out.data() + at, opcode, payload, key);
}

std::variant<Message, NeedMore, FrameError> FrameReader::next(std::string_view& bytes) {
  auto view = next_view(bytes);
  if (auto* message = std::get_if<MessageView>(&view)) return Message{message->opcode, std::string(message->bytes)};
  if (std::holds_alternative<NeedMore>(view)) return NeedMore{};
  return FrameError{};
}

std::variant<MessageView, NeedMore, FrameError> FrameReader::next_view(std::string_view& bytes) {
  if (joined_out_) {
    joined_out_ = false;
    message_.clear();
  }
  for (;;) {
    if (bytes.size() < 2) return NeedMore{};
    const auto b0 = static_cast<std::uint8_t>(bytes[0]), b1 = static_cast<std::uint8_t>(bytes[1]);
    const bool fin = (b0 & 0x80) != 0;
    const auto opcode = static_cast<Opcode>(b0 & 0x0f);
    // No extension is negotiated: reserved bits are errors, and so is a masked server frame.
    if ((b0 & 0x70) != 0 || (b1 & 0x80) != 0) return FrameError{};
    std::uint64_t length = b1 & 0x7f;
    std::size_t head = 2;
    if (length == 126) {
      if (bytes.size() < 4) return NeedMore{};
      length = read_be(bytes.data() + 2, 2);
      head = 4;
    } else if (length == 127) {
      if (bytes.size() < 10) return NeedMore{};
      length = read_be(bytes.data() + 2, 8);
      head = 10;
    }
    const bool control = opcode >= kClose;
    if (control) {
      if (!fin || length > kLargestControl || (opcode != kClose && opcode != kPing && opcode != kPong)) return FrameError{};
    } else {
      if (opcode != kContinuation && opcode != kText && opcode != kBinary) return FrameError{};
      if ((opcode == kContinuation) != in_message_) return FrameError{};
      // Checked before the bytes arrive: a peer cannot make us wait for, or hold, more.
      const std::uint64_t so_far = in_message_ ? message_.size() : 0;
      if (length > max_message_ || so_far + length > max_message_) return FrameError{};
    }
    if (bytes.size() - head < length) return NeedMore{};
    const std::string_view payload = bytes.substr(head, static_cast<std::size_t>(length));
    bytes.remove_prefix(head + static_cast<std::size_t>(length));
    if (control) return MessageView{opcode, payload};
    if (!in_message_ && fin) return MessageView{opcode, payload};
    if (!in_message_) {
      in_message_ = true;
      message_opcode_ = opcode;
      message_.assign(payload);
      continue;
    }
    message_.append(payload);
    if (!fin) continue;
    in_message_ = false;
    joined_out_ = true;
    return MessageView{message_opcode_, message_};
  }
}

}  // namespace calderix::ssm::ws
