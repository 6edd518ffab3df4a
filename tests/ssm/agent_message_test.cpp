// The agent message codec against hand-built frames: layout, the message id's swapped halves,
// the four refusals of the reader (hostile lengths included) and the acknowledgement.
#include "ssm/agent_message.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>

#include "core/json/json_reader.hpp"
#include "core/text/hash.hpp"
#include "core/text/hex.hpp"
#include "ssm/ssm_texts.hpp"

namespace calderix::ssm {
namespace {

// Writes v big-endian over four existing bytes: the shifts are 24, 16, 8 and 0, and the cast keeps
// the low eight bits of each. So 116 becomes 00 00 00 74. Nothing checks the bounds, so the frame
// must already hold at + 4 bytes.
void put32(std::string& frame, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) frame[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (24 - 8 * i));
}

// A frame built by hand: header length h, payload length field n, the payload and its digest.
std::string frame_of(std::uint32_t header, std::string_view payload, std::uint32_t length_field, std::size_t extra = 0) {
  // At least 120 bytes, so the fixed offsets below exist even for a short header: header 115 still
  // gets 120, header 120 gets 124, then payload and extra are added. header + 4 is 32-bit
  // arithmetic and would wrap near 2^32, so huge header lengths are patched in afterwards by the
  // tests and not passed here. Fields not written below stay zero.
  std::string frame(std::max<std::size_t>(header + 4, 120) + payload.size() + extra, '\0');
  // The header length leaves out its own four bytes but is also the offset of the payload length
  // field. With 116, that field fills bytes 116 to 119 and the payload starts at 120.
  put32(frame, 0, header);
  // The digest covers the payload alone, as 32 raw bytes at 80 to 111, so tests may rewrite other
  // fields of a finished frame without spoiling it.
  const std::string digest = sha256_raw(payload);
  std::copy(digest.begin(), digest.end(), frame.begin() + 80);
  // The payload type, which ReaderChecks expects back as 1 in each accepted frame. Its place is
  // fixed at 112, while the length field moves with the header length.
  put32(frame, 112, 1);
  // The length field comes from the caller and not from payload.size(), so that a frame can claim
  // more than it carries, such as 4 for the three bytes of "abc".
  if (header + 4 <= frame.size()) put32(frame, header, length_field);
  std::copy(payload.begin(), payload.end(), frame.begin() + header + 4);
  return frame;
}

// Sixteen different bytes, so that a swapped half or a single misplaced byte shows up in a
// comparison.
const Uuid kId = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};

TEST(AgentMessage, WritesTheLayoutAndReadsItBack) {
  AgentMessage m{"output_stream_data", "hello", -5, 7, kId, 1};
  const std::string frame = encode_agent_message(m);
  // 120 bytes before the payload plus the five of "hello".
  ASSERT_EQ(frame.size(), 125u);
  // 0x74 is 116, the offset of the payload length field, not the 120 bytes that precede the
  // payload.
  EXPECT_EQ(hex_lower(frame.substr(0, 4)), "00000074");
  // The name has 18 characters, so 14 spaces fill the field to 32.
  EXPECT_EQ(frame.substr(4, 32), "output_stream_data              ");
  EXPECT_EQ(hex_lower(frame.substr(36, 4)), "00000001");
  // -5 in eight bytes of two's complement, high byte first: 2^64 - 5 ends in fb.
  EXPECT_EQ(hex_lower(frame.substr(48, 8)), "fffffffffffffffb");
  EXPECT_EQ(hex_lower(frame.substr(56, 8)), "0000000000000007");
  // On the wire the id's last eight bytes come first. Decoding has to swap them back, which the
  // comparison with kId below confirms.
  EXPECT_EQ(hex_lower(frame.substr(64, 16)), "8899aabbccddeeff0011223344556677");
  EXPECT_EQ(frame.substr(80, 32), sha256_raw("hello"));
  // Two big-endian fields side by side: payload type 1 at 112, then payload length 5 at 116.
  EXPECT_EQ(hex_lower(frame.substr(112, 8)), "0000000100000005");
  EXPECT_EQ(frame.substr(120), "hello");

  // std::get throws if the decoder answered with a DecodeFailure, so a refusal fails the test
  // here.
  const auto back = std::get<AgentMessage>(decode_agent_message(frame));
  EXPECT_EQ(back.message_type, "output_stream_data");
  EXPECT_EQ(back.payload, "hello");
  EXPECT_EQ(back.sequence_number, -5);
  EXPECT_EQ(back.flags, 7u);
  EXPECT_EQ(back.message_id, kId);
  EXPECT_EQ(uuid_text(back.message_id), "00112233-4455-6677-8899-aabbccddeeff");
  EXPECT_EQ(back.payload_type, 1u);
}

TEST(AgentMessage, TypeFieldIsCutPaddedAndTrimmed) {
  // 40 characters against a field of 32: the writer drops the last eight, leaving neither padding
  // nor a terminator.
  AgentMessage m{std::string(40, 'x'), "", 0, 0, kId, 0};
  EXPECT_EQ(encode_agent_message(m).substr(4, 32), std::string(32, 'x'));
  for (const std::string& field : {"output_stream_data" + std::string(14, ' '), "output_stream_data" + std::string(14, '\0'),
                                  "   output_stream_data" + std::string(11, ' ')}) {
    // Each field above is exactly 32 bytes (18 + 14, 18 + 14, 3 + 18 + 11), so the copy fills
    // bytes 4 to 35 and leaves the next field alone.
    std::string frame = frame_of(116, "", 0);
    std::copy(field.begin(), field.end(), frame.begin() + 4);
    EXPECT_EQ(std::get<AgentMessage>(decode_agent_message(frame)).message_type, "output_stream_data");
  }
}

// Each frame is read by two routes, in one call and as a digest check followed by the remaining
// checks, and both must give the same result. The rows sit on the limits: 119 or 120 bytes, header
// 115 or 116, a payload ending at the frame's end or one byte past it.
TEST(AgentMessage, ReaderChecks) {
  struct Case {
    const char* name;
    std::string frame;
    const char* error;  // null: accepted
    std::string payload = {};
  };
  std::string changed = frame_of(116, "payload", 7);
  // Byte 121 is the payload's second, so 'a' (0x61) becomes 0x60 while the stored digest and the
  // length stay those of "payload".
  changed[121] ^= 1;
  std::string hostile = frame_of(116, "", 0);
  put32(hostile, 0, 0xfffffffe);  // header length near 2^32: h + 4 must not wrap
  std::string hostile_length = frame_of(116, "", 0);
  // In 32 bits, 120 + 0xfffffffc would wrap to 116, which lies inside this 120-byte frame, so the
  // sum has to be made in a wider type or avoided.
  put32(hostile_length, 116, 0xfffffffc);  // h + 4 + n past 2^32
  // The header 115 row has 40 spare bytes, so its refusal cannot come from a short frame. The
  // header 117 row is cut from 121 bytes to 120, which puts the end of its length field one byte
  // outside.
  const Case cases[] = {
      {"empty payload, exactly 120 bytes", frame_of(116, "", 0), nullptr, ""},
      {"119 bytes", std::string(119, '\0'), "SSM sent a truncated message."},
      {"header length 115", frame_of(115, "", 0, 40), "SSM sent a message with an unexpected header."},
      {"header length 120", frame_of(120, "abc", 3), nullptr, "abc"},
      {"header length past the frame", frame_of(117, "", 0).substr(0, 120), "SSM sent a message with an unexpected header."},
      {"hostile header length", hostile, "SSM sent a message with an unexpected header."},
      {"payload length one past the frame", frame_of(116, "abc", 4), "SSM sent a message shorter than its payload length."},
      {"hostile payload length", hostile_length, "SSM sent a message shorter than its payload length."},
      {"extra bytes after the payload", frame_of(116, "abc", 3, 9), nullptr, "abc"},
      {"one changed payload byte", changed, "SSM sent a message whose payload digest does not match."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto out = decode_agent_message(c.frame);
    // The same outcome when the digest is checked first, apart (as the channel does beside the
    // session), and the rest after it.
    const bool digest_ok = agent_digest_matches(c.frame);
    // Called for the changed payload too, but that result is not examined: the caller is expected
    // to have checked the digest first.
    const auto rest = read_checked_agent_message(c.frame);
    // The string_view makes this a comparison of characters, not of pointers.
    if (c.error && std::string_view(c.error) == texts::kBadDigest) {
      EXPECT_FALSE(digest_ok);
    } else {
      // Also expected for frames that are too short or have impossible lengths. The digest check
      // reports a mismatch only, and leaves those refusals to read_checked_agent_message.
      EXPECT_TRUE(digest_ok);
      ASSERT_EQ(std::holds_alternative<DecodeFailure>(rest), c.error != nullptr);
      if (c.error) EXPECT_EQ(std::get<DecodeFailure>(rest).text, c.error);
      else EXPECT_EQ(std::get<AgentMessageRef>(rest).payload, c.payload);
    }
    if (c.error) {
      ASSERT_TRUE(std::holds_alternative<DecodeFailure>(out));
      EXPECT_EQ(std::get<DecodeFailure>(out).text, c.error);
    } else {
      ASSERT_TRUE(std::holds_alternative<AgentMessage>(out));
      EXPECT_EQ(std::get<AgentMessage>(out).payload, c.payload);
      EXPECT_EQ(std::get<AgentMessage>(out).payload_type, 1u);
    }
  }
}

TEST(AgentMessage, AcknowledgeNamesTheReceivedMessage) {
  const AgentMessage received{"output_stream_data", "x", 7, 0, kId, 1};
  const AgentMessage ack = build_acknowledge(received);
  EXPECT_EQ(ack.message_type, "acknowledge");
  EXPECT_EQ(ack.sequence_number, 0);
  EXPECT_EQ(ack.flags, 3u);
  EXPECT_EQ(ack.payload_type, 0u);
  // Each acknowledgement gets a fresh id, even for the same received message, so two of them
  // cannot be compared as a whole.
  EXPECT_NE(ack.message_id, build_acknowledge(received).message_id);
  EXPECT_EQ((ack.message_id[6] & 0xf0), 0x40);
  // Compared as text, so key order and the absence of spaces are fixed as well. The id appears in
  // its in-memory order, not with the halves swapped as in the frame.
  EXPECT_EQ(ack.payload,
            R"({"AcknowledgedMessageId":"00112233-4455-6677-8899-aabbccddeeff","AcknowledgedMessageSequenceNumber":7,)"
            R"("AcknowledgedMessageType":"output_stream_data","IsSequentialMessage":true})");
  const AgentMessage negative{"output_stream_data", "", -3, 0, kId, 1};
  EXPECT_EQ(json::parse(build_acknowledge(negative).payload)["AcknowledgedMessageSequenceNumber"], -3);
  // A type with quotes and control characters stays one JSON string.
  const AgentMessage odd{"say \"hi\"\n", "", 1, 0, kId, 1};
  // Unless the quotes and the newline are escaped when the payload is built, the parser cannot
  // give back the same string.
  EXPECT_EQ(json::parse(build_acknowledge(odd).payload)["AcknowledgedMessageType"], "say \"hi\"\n");
}

TEST(AgentMessage, MessageIdsAreDistinctVersionFourUuids) {
  std::set<Uuid> seen;
  for (int i = 0; i < 2000; ++i) {
    const Uuid id = random_uuid();
    // The high half of byte 6 holds the version, 4; the top two bits of byte 8 hold the variant,
    // binary 10.
    EXPECT_EQ(id[6] & 0xf0, 0x40);
    EXPECT_EQ(id[8] & 0xc0, 0x80);
    // insert reports false for an id already in the set. With 122 random bits, a repeat among 2000
    // ids points to a broken generator, not to chance.
    EXPECT_TRUE(seen.insert(id).second) << uuid_text(id);
  }
}

// The sequence number read from an acknowledgement, for the agent's own form and for every
// other sound or broken JSON: the plain form is read directly, the rest as a whole document.
TEST(AgentMessage, AcknowledgedSequence) {
  // Stands for no usable number, which differs from a sequence number of 0: the rows with 0 expect
  // a value.
  constexpr std::optional<std::int64_t> none;
  const struct {
    // Built from literals, so the views stay valid, but their length is measured up to the first
    // NUL and a row cannot contain one.
    std::string_view payload;
    // A good number is not enough: broken text after it gives none. When the key is repeated in a
    // sound document the first value counts, so 11 then 12 gives 11. 9223372036854775807 still
    // fits, one more gives none, and 1.0 is refused although it is whole.
    std::optional<std::int64_t> want;
  } rows[] = {
      {R"({"AcknowledgedMessageType":"output_stream_data","AcknowledgedMessageId":"0c8f1f2e-1111-4222-8333-444455556666","AcknowledgedMessageSequenceNumber":42,"IsSequentialMessage":true})",
       42},
      {R"( { "AcknowledgedMessageSequenceNumber" : 0 } )", 0},
      {"{\n\t\"AcknowledgedMessageSequenceNumber\":\r7}", 7},
      {R"({"AcknowledgedMessageSequenceNumber":-5})", -5},
      {R"({"AcknowledgedMessageSequenceNumber":999999999999999999})", 999999999999999999},
      {R"({"AcknowledgedMessageSequenceNumber":9223372036854775807})", INT64_MAX},
      {R"({"AcknowledgedMessageSequenceNumber":-9223372036854775808})", INT64_MIN},
      {R"({"AcknowledgedMessageSequenceNumber":9223372036854775808})", none},
      {R"({"AcknowledgedMessageSequenceNumber":18446744073709551616})", none},
      {R"({"AcknowledgedMessageSequenceNumber":1.0})", none},
      {R"({"AcknowledgedMessageSequenceNumber":1e2})", none},
      {R"({"AcknowledgedMessageSequenceNumber":"3"})", none},
      {R"({"AcknowledgedMessageSequenceNumber":null})", none},
      {R"({"AcknowledgedMessageSequenceNumber":[3]})", none},
      {R"({"AcknowledgedMessageSequenceNumber":01})", none},
      {R"({"AcknowledgedMessageSequenceNumber":-})", none},
      {R"({"AcknowledgedMessageId":"x"})", none},
      {R"({})", none},
      {"", none},
      {"   ", none},
      {"[3]", none},
      {"3", none},
      {R"({"AcknowledgedMessageSequenceNumber":3)", none},
      {R"({"AcknowledgedMessageSequenceNumber":3}})", none},
      {R"({"AcknowledgedMessageSequenceNumber":3} x)", none},
      {R"({"AcknowledgedMessageSequenceNumber":3,})", none},
      {R"({"AcknowledgedMessageSequenceNumber" 3})", none},
      {R"({"AcknowledgedMessageSequenceNumber":3,"IsSequentialMessage":tru})", none},
      {R"({"AcknowledgedMessageSequenceNumber":3,"AcknowledgedMessageType":"a)", none},
      {"{\"AcknowledgedMessageSequenceNumber\":3,\"AcknowledgedMessageType\":\"a\x01\"}", none},
      {"{\"AcknowledgedMessageSequenceNumber\":3,\"AcknowledgedMessageType\":\"\xff\"}", none},
      // The agent's own layout, read without the scan, and forms close to it.
      {R"({"AcknowledgedMessageType":"input_stream_data","AcknowledgedMessageId":"0f8e3a52-6c1d-4b7e-9a2f-5d4c3b2a1f0e","AcknowledgedMessageSequenceNumber":42,"IsSequentialMessage":true})", 42},
      {R"({"AcknowledgedMessageType":"input_stream_data","AcknowledgedMessageId":"0f8e3a52-6c1d-4b7e-9a2f-5d4c3b2a1f0e","AcknowledgedMessageSequenceNumber":0,"IsSequentialMessage":false})", 0},
      {R"({"AcknowledgedMessageType":"input_stream_data","AcknowledgedMessageId":"0f8e3a52-6c1d-4b7e-9a2f-5d4c3b2a1f0e","AcknowledgedMessageSequenceNumber":999999999999999999,"IsSequentialMessage":true})", 999999999999999999},
      {R"({"AcknowledgedMessageType":"input_stream_data","AcknowledgedMessageId":"0f8e3a52-6c1d-4b7e-9a2f-5d4c3b2a1f0e","AcknowledgedMessageSequenceNumber":9223372036854775807,"IsSequentialMessage":true})", INT64_MAX},
      {R"({"AcknowledgedMessageType":"input_stream_data","AcknowledgedMessageId":"0f8e3a52-6c1d-4b7e-9a2f-5d4c3b2a1f0e","AcknowledgedMessageSequenceNumber":9223372036854775808,"IsSequentialMessage":true})", none},
      {R"({"AcknowledgedMessageType":"input_stream_data","AcknowledgedMessageId":"0f8e3a52-6c1d-4b7e-9a2f-5d4c3b2a1f0e","AcknowledgedMessageSequenceNumber":07,"IsSequentialMessage":true})", none},
      {R"({"AcknowledgedMessageType":"input_stream_data","AcknowledgedMessageId":"0f8e3a52-6c1d-4b7e-9a2f-5d4c3b2a1f0e","AcknowledgedMessageSequenceNumber":-7,"IsSequentialMessage":true})", -7},
      {R"({"AcknowledgedMessageType":"input_stream_data","AcknowledgedMessageId":"0f8e3a52-6c1d-4b7e-9a2f-5d4c3b2a1f0e","AcknowledgedMessageSequenceNumber":7.5,"IsSequentialMessage":true})", none},
      {R"({"AcknowledgedMessageType":"input_stream_data","AcknowledgedMessageId":"0f8e3a52-6c1d-4b7e-9a2f-5d4c3b2a1f0e","AcknowledgedMessageSequenceNumber":7,"IsSequentialMessage":true} x)", none},
      {R"({"AcknowledgedMessageType":"input_stream_data","AcknowledgedMessageId":"0f8e3a52-6c1d-4b7e-9a2f-5d4c3b2a1f0e","AcknowledgedMessageSequenceNumber":7,"IsSequentialMessage":true)", none},
      {R"({"AcknowledgedMessageType":"input_stream_data","AcknowledgedMessageId":"0f8e3a52-6c1d-4b7e-9a2f\5d4c3b2a1f0e","AcknowledgedMessageSequenceNumber":7,"IsSequentialMessage":true})", none},
      {R"({"AcknowledgedMessageType":"input_stream_data","AcknowledgedMessageId":"0f8e3a52-6c1d-4b7e-9a2f\u0035d4c3b2a1f0","AcknowledgedMessageSequenceNumber":7,"IsSequentialMessage":true})", 7},
      {R"({"AcknowledgedMessageType":"input_stream_data","AcknowledgedMessageId":"0f8e3a52-6c1d-4b7e-9a2f-5d4c3b2a1f0e","AcknowledgedMessageSequenceNumber":7,"AcknowledgedMessageSequenceNumber":8,"IsSequentialMessage":true})", 7},
      // Forms left to the full reader.
      {R"({"AcknowledgedMessageType":"a\"b","AcknowledgedMessageSequenceNumber":8})", 8},
      {R"({"AcknowledgedMessageType":"\u00e9","AcknowledgedMessageSequenceNumber":8})", 8},
      {"{\"AcknowledgedMessageType\":\"\xc3\xa9\",\"AcknowledgedMessageSequenceNumber\":8}", 8},
      {R"({"Extra":{"Nested":[1,2,{"a":null}]},"AcknowledgedMessageSequenceNumber":9})", 9},
      {R"({"Extra":{"Nested":[1,2,{"a":null}]},"AcknowledgedMessageSequenceNumber":9)", none},
      {R"({"AcknowledgedMessage\u0053equenceNumber":10})", 10},
      {R"({"AcknowledgedMessageSequenceNumber":11,"AcknowledgedMessageSequenceNumber":12})", 11},
      {R"({"AcknowledgedMessageSequenceNumber":11,"AcknowledgedMessageSequenceNumber":})", none},
      {R"({"Size":1.5e-3,"Other":-0,"AcknowledgedMessageSequenceNumber":13})", 13},
  };
  // EXPECT and not ASSERT, so one failing row does not hide the others; the payload printed tells
  // which row it was.
  for (const auto& row : rows) EXPECT_EQ(acknowledged_sequence(row.payload), row.want) << row.payload;
}

}  // namespace
}  // namespace calderix::ssm
