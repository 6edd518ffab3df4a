// Stream multiplexing frames: parsing from a receive buffer that holds partial frames, and
// the frames written for open, close and data.
#include "ssm/smux.hpp"

#include <gtest/gtest.h>

#include "core/text/hex.hpp"
#include "ssm/agent_message.hpp"
#include "ssm/session_stream.hpp"

namespace calderix::ssm {
namespace {

std::string header(std::uint8_t version, std::uint8_t command, std::uint16_t length, std::uint32_t id) {
  std::string h = smux_control_frame(command, id);
  h[0] = static_cast<char>(version);
  h[2] = static_cast<char>(length & 0xff);
  h[3] = static_cast<char>(length >> 8);
  return h;
}

TEST(Smux, ParsesWholeFramesAndKeepsTheRest) {
  std::string buffer = header(1, kSmuxPsh, 100, 3).substr(0, 7);
  auto frames = parse_smux_frames(buffer);
  ASSERT_TRUE(frames);
  EXPECT_TRUE(frames->empty());
  EXPECT_EQ(buffer.size(), 7u);

  buffer = header(1, kSmuxPsh, 100, 3) + std::string(60, 'a');
  EXPECT_TRUE(parse_smux_frames(buffer)->empty());
  EXPECT_EQ(buffer.size(), 68u);
  buffer += std::string(40, 'b');
  frames = parse_smux_frames(buffer);
  ASSERT_EQ(frames->size(), 1u);
  EXPECT_EQ((*frames)[0].data, std::string(60, 'a') + std::string(40, 'b'));
  EXPECT_EQ((*frames)[0].stream_id, 3u);
  EXPECT_TRUE(buffer.empty());

  const std::string third = header(2, kSmuxPsh, 10, 0x01020304) + "0123456789";
  buffer = header(1, kSmuxPsh, 2, 5) + "hi" + header(2, kSmuxFin, 0, 7) + third.substr(0, 9);
  frames = parse_smux_frames(buffer);
  ASSERT_EQ(frames->size(), 2u);
  EXPECT_EQ((*frames)[0].data, "hi");
  EXPECT_EQ((*frames)[1].command, kSmuxFin);
  EXPECT_EQ((*frames)[1].stream_id, 7u);
  EXPECT_EQ(buffer, third.substr(0, 9));
  buffer += third.substr(9);
  frames = parse_smux_frames(buffer);
  ASSERT_EQ(frames->size(), 1u);
  EXPECT_EQ((*frames)[0].stream_id, 0x01020304u);
}

TEST(Smux, RefusesVersionsOtherThanOneAndTwo) {
  for (std::uint8_t version : {0, 3}) {
    // A good frame first: it is discarded along with the bad one, and the buffer stays as it was.
    std::string buffer = header(1, kSmuxPsh, 1, 3) + "x" + header(version, kSmuxPsh, 500, 3);
    const std::string before = buffer;
    EXPECT_FALSE(parse_smux_frames(buffer)) << int(version);
    EXPECT_EQ(buffer, before);
  }
}

TEST(Smux, WritesControlAndDataFrames) {
  EXPECT_EQ(hex_lower(smux_control_frame(kSmuxSyn, 3)), "0100000003000000");
  EXPECT_EQ(hex_lower(smux_control_frame(kSmuxFin, 0x01020304)), "0101000004030201");
  const std::string data(70000, 'z');
  const std::string frames = smux_data_frames(5, data);
  ASSERT_EQ(frames.size(), 70024u);
  EXPECT_EQ(hex_lower(frames.substr(0, 8)), "0102008005000000");
  EXPECT_EQ(hex_lower(frames.substr(32776, 8)), "0102008005000000");
  EXPECT_EQ(hex_lower(frames.substr(65552, 8)), "0102701105000000");  // 4,464 bytes
  std::string copy = frames;
  const auto parsed = parse_smux_frames(copy);
  ASSERT_EQ(parsed->size(), 3u);
  EXPECT_EQ((*parsed)[2].data.size(), 4464u);
  EXPECT_TRUE(smux_data_frames(5, "").empty());
}

// What a local stream hands the loop: its bytes as PSH frames cut into 1 KiB messages that each
// decode with a sound digest, numbered 0 until the loop numbers them.
TEST(Smux, StreamDataBecomesNumberableAgentMessages) {
  struct Case {
    std::size_t size;
    std::size_t messages;
    std::size_t last_payload;
  };
  for (const Case c : {Case{1, 1, 9}, Case{1016, 1, 1024}, Case{1017, 2, 1}, Case{16384, 17, 8}}) {
    const std::string data(c.size, 'd');
    const auto block = stream_data_messages(7, data);
    std::vector<std::string> frames;
    for (const std::string_view frame : message_frames(*block)) frames.emplace_back(frame);
    ASSERT_EQ(frames.size(), c.messages) << c.size;
    // One buffer holds them all, back to back.
    std::size_t total = 0;
    for (const auto& frame : frames) total += frame.size();
    EXPECT_EQ(total, block->size()) << c.size;
    std::string joined;
    for (std::size_t i = 0; i < frames.size(); ++i) {
      set_frame_sequence(frames[i], 40 + static_cast<std::int64_t>(i));
      auto decoded = decode_agent_message(std::string_view(frames[i]));
      ASSERT_TRUE(std::holds_alternative<AgentMessage>(decoded)) << c.size << " " << i;
      const auto& m = std::get<AgentMessage>(decoded);
      EXPECT_EQ(m.message_type, "input_stream_data");
      EXPECT_EQ(m.sequence_number, 40 + static_cast<std::int64_t>(i));
      EXPECT_EQ(m.payload_type, kPayloadStreamData);
      EXPECT_EQ(m.payload.size(), i + 1 < frames.size() ? 1024u : c.last_payload) << c.size;
      joined += m.payload;
    }
    EXPECT_EQ(joined, smux_data_frames(7, data)) << c.size;
    if (frames.size() < 2) continue;
    EXPECT_NE(std::get<AgentMessage>(decode_agent_message(std::string_view(frames[0]))).message_id,
              std::get<AgentMessage>(decode_agent_message(std::string_view(frames.back()))).message_id)
        << c.size;
  }
  // A changed number leaves the digest sound (it covers the payload only); a changed payload byte does not.
  std::string frame(message_frames(*stream_data_messages(3, "abc"))[0]);
  set_frame_sequence(frame, -1);
  EXPECT_EQ(std::get<AgentMessage>(decode_agent_message(std::string_view(frame))).sequence_number, -1);
  frame.back() ^= 1;
  EXPECT_TRUE(std::holds_alternative<DecodeFailure>(decode_agent_message(std::string_view(frame))));
}

}  // namespace
}  // namespace calderix::ssm
