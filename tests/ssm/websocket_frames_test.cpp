// WebSocket frames on the client's side: what we write (masked, final, the three length forms)
// and what we read from a server (whole frames out of a buffer, fragments joined, control
// frames between them, and the frames a server must not send).
#include "ssm/websocket_frames.hpp"

#include <gtest/gtest.h>

namespace calderix::ssm::ws {
namespace {

// A server frame: first byte as given, unmasked unless a key is given.
std::string server_frame(std::uint8_t first, const std::string& payload, bool masked = false) {
  std::string f(1, static_cast<char>(first));
  const std::size_t n = payload.size();
  const char mask_bit = masked ? static_cast<char>(0x80) : 0;
  if (n < 126) {
    f += static_cast<char>(mask_bit | static_cast<char>(n));
  } else if (n < 65536) {
    f += static_cast<char>(mask_bit | 126);
    f += static_cast<char>(n >> 8);
    f += static_cast<char>(n & 0xff);
  } else {
    f += static_cast<char>(mask_bit | 127);
    for (int i = 7; i >= 0; --i) f += static_cast<char>((n >> (8 * i)) & 0xff);
  }
  if (masked) f += std::string(4, '\0');  // a zero key leaves the bytes as they are
  return f + payload;
}

TEST(WebSocketFrames, ClientFramesAreMaskedWithTheirLengthForm) {
  struct Case {
    std::size_t size;
    std::size_t header;  // bytes before the key
  };
  // Besides the length forms, sizes that end in each step of the masking: whole blocks, eight
  // bytes, single bytes.
  for (const Case c : {Case{0, 2}, Case{1, 2}, Case{39, 2}, Case{64, 2}, Case{125, 2}, Case{126, 4}, Case{1144, 4},
                       Case{65535, 4}, Case{65536, 10}}) {
    std::string payload(c.size, '\0');
    for (std::size_t i = 0; i < c.size; ++i) payload[i] = static_cast<char>(i * 7 + 3);
    std::string out = "x";  // frames are appended
    append_client_frame(out, kBinary, payload, 0xa1b2c3d4);
    ASSERT_EQ(out.size(), 1 + c.header + 4 + c.size) << c.size;
    EXPECT_EQ(static_cast<std::uint8_t>(out[1]), 0x82);
    const auto second = static_cast<std::uint8_t>(out[2]);
    EXPECT_EQ(second & 0x80, 0x80);
    std::uint64_t length = second & 0x7f;
    if (c.header == 4) length = (static_cast<std::uint8_t>(out[3]) << 8) | static_cast<std::uint8_t>(out[4]);
    if (c.header == 10) {
      length = 0;
      for (int i = 0; i < 8; ++i) length = (length << 8) | static_cast<std::uint8_t>(out[3 + static_cast<std::size_t>(i)]);
    }
    EXPECT_EQ(length, c.size);
    const std::string key = out.substr(1 + c.header, 4);
    std::string unmasked = out.substr(1 + c.header + 4);
    for (std::size_t i = 0; i < unmasked.size(); ++i) unmasked[i] = static_cast<char>(unmasked[i] ^ key[i % 4]);
    EXPECT_EQ(unmasked, payload) << c.size;
  }
}

TEST(WebSocketFrames, ReadsWholeFramesAndWaitsForTheRest) {
  const std::string big(70000, 'b'), mid(300, 'm');
  struct Case {
    std::string bytes;
    std::optional<Message> want;  // none: more bytes needed
    std::size_t left;             // bytes not used
  };
  const Case cases[] = {
      {server_frame(0x82, "hello"), Message{kBinary, "hello"}, 0},
      {server_frame(0x81, "hi") + "\x82", Message{kText, "hi"}, 1},
      {server_frame(0x82, mid), Message{kBinary, mid}, 0},
      {server_frame(0x82, big), Message{kBinary, big}, 0},
      {server_frame(0x89, "ka"), Message{kPing, "ka"}, 0},
      {"\x82", std::nullopt, 1},
      {server_frame(0x82, mid).substr(0, 3), std::nullopt, 3},
      {server_frame(0x82, big).substr(0, 9), std::nullopt, 9},
      {server_frame(0x82, "hello").substr(0, 6), std::nullopt, 6},
  };
  for (const auto& c : cases) {
    FrameReader reader(1 << 20);
    std::string_view bytes = c.bytes;
    auto got = reader.next(bytes);
    if (c.want) {
      ASSERT_TRUE(std::holds_alternative<Message>(got)) << c.bytes.size();
      EXPECT_EQ(std::get<Message>(got).opcode, c.want->opcode);
      EXPECT_EQ(std::get<Message>(got).bytes, c.want->bytes);
    } else {
      EXPECT_TRUE(std::holds_alternative<NeedMore>(got)) << c.bytes.size();
    }
    EXPECT_EQ(bytes.size(), c.left);
  }
}

TEST(WebSocketFrames, JoinsFragmentsAroundControlFrames) {
  FrameReader reader(1 << 20);
  const std::string all = server_frame(0x02, "ab") + server_frame(0x8a, "p") + server_frame(0x00, "cd") +
                          server_frame(0x80, "ef") + server_frame(0x82, "next");
  std::string_view bytes = all;
  auto first = reader.next(bytes);
  ASSERT_TRUE(std::holds_alternative<Message>(first));
  EXPECT_EQ(std::get<Message>(first).opcode, kPong);
  auto second = reader.next(bytes);
  ASSERT_TRUE(std::holds_alternative<Message>(second));
  EXPECT_EQ(std::get<Message>(second).opcode, kBinary);
  EXPECT_EQ(std::get<Message>(second).bytes, "abcdef");
  auto third = reader.next(bytes);
  ASSERT_TRUE(std::holds_alternative<Message>(third));
  EXPECT_EQ(std::get<Message>(third).bytes, "next");
  EXPECT_TRUE(bytes.empty());

  // A fragment whose continuation has not arrived is kept; the rest comes with the next bytes.
  const std::string start = server_frame(0x01, "par");
  bytes = start;
  EXPECT_TRUE(std::holds_alternative<NeedMore>(reader.next(bytes)));
  EXPECT_TRUE(bytes.empty());
  const std::string end = server_frame(0x80, "tial");
  bytes = end;
  auto joined = reader.next(bytes);
  ASSERT_TRUE(std::holds_alternative<Message>(joined));
  EXPECT_EQ(std::get<Message>(joined).opcode, kText);
  EXPECT_EQ(std::get<Message>(joined).bytes, "partial");
}

TEST(WebSocketFrames, RefusesWhatAServerMustNotSend) {
  const std::size_t kMax = 100;
  const std::string cases[] = {
      server_frame(0x82, "x", true),                                  // masked
      server_frame(0xc2, "x"),                                        // a reserved bit
      server_frame(0x83, "x"),                                        // an unknown data opcode
      server_frame(0x8b, "x"),                                        // an unknown control opcode
      server_frame(0x80, "x"),                                        // a continuation with nothing to continue
      server_frame(0x02, "ab") + server_frame(0x82, "cd"),            // a new message inside a fragmented one
      server_frame(0x09, "x"),                                        // a fragmented control frame
      server_frame(0x89, std::string(126, 'p')),                      // a control frame over 125 bytes
      server_frame(0x82, std::string(101, 'x')).substr(0, 4),         // over the limit, seen in the header
      server_frame(0x02, std::string(60, 'x')) + server_frame(0x80, std::string(41, 'y')),  // over it in pieces
  };
  for (const auto& c : cases) {
    FrameReader reader(kMax);
    std::string_view bytes = c;
    auto got = reader.next(bytes);
    EXPECT_TRUE(std::holds_alternative<FrameError>(got)) << ::testing::PrintToString(c);
  }
}

}  // namespace
}  // namespace calderix::ssm::ws
