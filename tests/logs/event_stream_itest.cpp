// The event-stream decoder fed messages encoded by @smithy/eventstream-codec
// (tests/fakes/aws/eventstream_frames.mjs), cut at every byte offset, and refusing damaged ones.
#include <gtest/gtest.h>

#include <zlib.h>

#include "core/text/hex.hpp"
#include "logs/event_stream.hpp"
#include "support/fake_aws.hpp"

namespace event_stream_itest {

using namespace calderix;
using namespace calderix::logs;

namespace {

// Turns each pair of hex digits into one byte, so "c3a9" becomes two bytes. A last unpaired digit
// is ignored.
std::string unhex(std::string_view h) {
  std::string out;
  for (std::size_t i = 0; i + 1 < h.size(); i += 2) out.push_back(static_cast<char>(hex_value(h[i]) * 16 + hex_value(h[i + 1])));
  return out;
}

// Runs the Node script and decodes its output, one hex message per line; the last line may lack a
// newline. A failing script gives an empty list, which the tests take as a reason to skip.
std::vector<std::string> reference_messages() {
  int code = -1;
  const std::string out = calderix::testing::capture_output(
      {"node", calderix::testing::FakeAws::source_dir() + "/tests/fakes/aws/eventstream_frames.mjs"}, &code);
  std::vector<std::string> messages;
  if (code != 0) return messages;
  std::size_t at = 0;
  while (at < out.size()) {
    const auto end = out.find('\n', at);
    const auto line = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (!line.empty()) messages.push_back(unhex(line));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return messages;
}

// Overwrites four bytes in place, highest byte first, as the format's length and checksum fields
// require. The string must already reach at + 4. The value 16 MiB + 1 is written as 01 00 00 01.
void put_be32(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
}

// Feeds the bytes to a fresh decoder, needed because one failure makes a decoder unusable. The
// result is the error text or the number of messages decoded.
std::string error_of(const std::string& bytes, std::size_t cap = EventStreamDecoder::kDefaultMaxMessage) {
  EventStreamDecoder d(cap);
  std::vector<EventStreamMessage> out;
  try {
    d.feed(bytes, out);
    return "decoded " + std::to_string(out.size());
  } catch (const EventStreamError& e) {
    return e.what();
  }
}

}  // namespace

TEST(EventStream, DecodesReferenceMessagesCutAnywhere) {
  const auto messages = reference_messages();
  if (messages.empty()) GTEST_SKIP() << "node or @smithy/eventstream-codec is not available";
  ASSERT_EQ(messages.size(), 5u);
  std::string stream;
  for (const auto& m : messages) stream += m;

  // The cuts include 0 and the full length, where one of the two feeds is empty. Nothing may stay
  // pending once the whole stream is in.
  for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
    EventStreamDecoder d;
    std::vector<EventStreamMessage> out;
    d.feed(std::string_view(stream).substr(0, cut), out);
    d.feed(std::string_view(stream).substr(cut), out);
    ASSERT_EQ(out.size(), 5u) << "cut at " << cut;
    EXPECT_EQ(d.pending(), 0u);
  }
  EventStreamDecoder d;
  std::vector<EventStreamMessage> out;
  // Single-byte feeds split each message over many calls, which one cut per run does not cover.
  for (char c : stream) d.feed(std::string_view(&c, 1), out);
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(*out[0].header(":event-type"), "sessionStart");
  EXPECT_EQ(*out[1].header(":message-type"), "event");
  EXPECT_NE(out[2].payload.find("\xC3\xA9 \xC3\xBCn"), std::string::npos);
  EXPECT_EQ(*out[3].header(":exception-type"), "SessionTimeoutException");
  EXPECT_EQ(out[3].payload, R"({"message":"timed out"})");
  const auto& h = out[4].headers;
  // Header values are exposed as text whatever their wire type, so booleans read as words and
  // signed integers as decimals.
  EXPECT_EQ(h.at("t"), "true");
  EXPECT_EQ(h.at("f"), "false");
  EXPECT_EQ(h.at("b"), "-5");
  EXPECT_EQ(h.at("s"), "-300");
  EXPECT_EQ(h.at("i"), "70000");
  EXPECT_EQ(h.at("l"), "-2");
  // The explicit length is needed because the value starts with a zero byte, where a plain literal
  // would end.
  EXPECT_EQ(h.at("raw"), std::string("\0\1\2", 3));
  EXPECT_EQ(h.at("str"), "text");
  EXPECT_TRUE(out[4].payload.empty());
}

TEST(EventStream, RefusesDamagedMessages) {
  const auto messages = reference_messages();
  if (messages.empty()) GTEST_SKIP() << "node or @smithy/eventstream-codec is not available";
  std::string flipped = messages[1];
  flipped[flipped.size() - 10] ^= 0x01;  // a payload byte
  EXPECT_EQ(error_of(flipped), "message checksum mismatch");
  std::string prelude = messages[1];
  // Byte 9 lies in the stored prelude checksum, bytes 8 to 11, so both length fields stay intact
  // and only the checksum comparison can fail.
  prelude[9] ^= 0x01;
  EXPECT_EQ(error_of(prelude), "prelude checksum mismatch");

  // A prelude announcing one byte over the cap, with a correct prelude checksum.
  std::string big(12, '\0');
  put_be32(big, 0, 16 * 1024 * 1024 + 1);
  put_be32(big, 4, 0);
  // The checksum covers the first eight bytes, the two lengths, so they must be written first.
  // With a wrong checksum the refusal would not be about size.
  put_be32(big, 8, static_cast<std::uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(big.data()), 8)));
  // Twelve bytes are enough for the refusal; the decoder does not wait for the announced body.
  EXPECT_EQ(error_of(big), "event stream message too large");
  // The cap is inclusive: a message of exactly the cap decodes, and a cap one byte lower refuses
  // it.
  EXPECT_EQ(error_of(messages[1], messages[1].size() - 1), "event stream message too large");
  EXPECT_EQ(error_of(messages[1], messages[1].size()), "decoded 1");

  // A failed stream stays failed.
  EventStreamDecoder d;
  std::vector<EventStreamMessage> out;
  EXPECT_THROW(d.feed(flipped, out), EventStreamError);
  // This message is intact, so the throw can only come from the earlier failure.
  EXPECT_THROW(d.feed(messages[0], out), EventStreamError);
  EXPECT_TRUE(out.empty());
}

}  // namespace event_stream_itest
