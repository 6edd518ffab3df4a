/*
 * Checks the Kafka wire codec from both sides: requests are encoded and compared byte for byte as
 * hex, while hand-built buffers are read back or must be refused with CodecError. The flag given
 * to Writer and Reader selects the compact forms, so both ends of a round trip need the same one.
 * No broker takes part.
 */
#include <gtest/gtest.h>

#include "core/text/hex.hpp"
#include "kafka/broker_connection.hpp"
#include "kafka/kafka_messages.hpp"

namespace kafka_codec_test {

using namespace calderix;
using namespace calderix::kafka;

namespace {

// The version decides twice here: against kFirstFlexible for the form of lengths, and inside
// encode() for which fields are written.
template <class Request>
std::string encoded(const Request& request, std::int16_t version) {
  Writer w(version >= Request::kFirstFlexible);
  request.encode(w, version);
  return hex_lower(w.take());
}

}  // namespace

TEST(KafkaCodec, VarintsAndCompactFormsRoundTrip) {
  Writer w(true);
  for (std::int64_t v : {0LL, -1LL, 63LL, -64LL, 300LL, -2147483648LL, 9223372036854775807LL}) w.varint(v);
  w.string("ab");
  w.nullable_string(std::nullopt);
  // Compact lengths travel as count plus one, so the null array (-1) goes out as 0 and two
  // elements as 3.
  w.array_length(-1);
  w.array_length(2);
  Reader r(w.buffer(), true);
  for (std::int64_t v : {0LL, -1LL, 63LL, -64LL, 300LL, -2147483648LL, 9223372036854775807LL}) EXPECT_EQ(r.varint(), v);
  EXPECT_EQ(r.string(), "ab");
  EXPECT_EQ(r.nullable_string(), std::nullopt);
  EXPECT_EQ(r.array_length(), -1);
  EXPECT_THROW(r.array_length(), CodecError);  // two elements announced, no bytes behind them
}

TEST(KafkaCodec, ACountFromTheWireIsCheckedAgainstTheBytesThatFollow) {
  const std::string huge_array("\x7f\xff\xff\xff", 4);
  Reader r(huge_array);
  EXPECT_THROW(r.array_length(), CodecError);
  // The literal is split because a hex escape swallows the hex digits after it, and a and b are
  // such digits. The length read is 32767 with two bytes behind it.
  const std::string huge_string("\x7f\xff" "ab", 4);
  Reader s(huge_string);
  EXPECT_THROW(s.string(), CodecError);
}

// Compact lengths from a varint at the top of the 64-bit range (2^63 and 2^64-1) are refused
// rather than wrapped into a negative length.
TEST(KafkaCodec, CompactLengthsPastTheSignedRangeAreRefused) {
  // Varint bytes carry seven bits, lowest first: nine empty groups cover 63 bits, then the final
  // 01 sets bit 63.
  const std::string two_to_63("\x80\x80\x80\x80\x80\x80\x80\x80\x80\x01", 10);
  const std::string all_ones("\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01", 10);
  for (const auto& varint : {two_to_63, all_ones}) {
    Reader strings(varint, true);
    EXPECT_THROW(strings.nullable_string(), CodecError);
    Reader arrays(varint, true);
    EXPECT_THROW(arrays.array_length(), CodecError);
  }
}

TEST(KafkaCodec, RequestBodiesPerVersion) {
  MetadataRequest all;
  MetadataRequest some;
  some.topics = std::vector<std::string>{"ab"};
  ListOffsetsRequest offsets;
  offsets.isolation_level = 1;
  // Partition 3, leader epoch -1, timestamp -2 (Kafka's mark for the earliest offset). Version 0
  // carries no epoch and ends with a count of offsets instead.
  offsets.topics.push_back({"t", {{3, -1, -2}}});
  struct Case {
    std::string name, got, want;
  };
  // In metadata v9, 02 is one topic plus one and 03 the two-byte name plus one. The five zero
  // bytes after the name are the topic's tagged fields, three booleans and the request's own
  // tagged fields.
  const Case cases[] = {
      {"metadata v1 all", encoded(all, 1), "ffffffff"},
      {"metadata v2 one", encoded(some, 2), "000000010002" "6162"},
      {"metadata v4 one", encoded(some, 4), "000000010002" "6162" "00"},
      {"metadata v8 all", encoded(all, 8), "ffffffff" "00" "00" "00"},
      {"metadata v9 one", encoded(some, 9), "02" "03" "6162" "00" "00" "00" "00" "00"},
      {"list offsets v0", encoded(offsets, 0),
       "ffffffff" "00000001" "0001" "74" "00000001" "00000003" "fffffffffffffffe" "00000001"},
      {"list offsets v5", encoded(offsets, 5),
       "ffffffff" "01" "00000001" "0001" "74" "00000001" "00000003" "ffffffff" "fffffffffffffffe"},
      {"list offsets v6", encoded(offsets, 6),
       "ffffffff" "01" "02" "02" "74" "02" "00000003" "ffffffff" "fffffffffffffffe" "00" "00" "00"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(KafkaCodec, FieldsAVersionCannotCarryRefuseToEncode) {
  MetadataRequest all;
  Writer w;
  // No topic list means all topics, sent as a null array (ffffffff) from version 1 on; version 0
  // cannot say that, so encoding must throw.
  EXPECT_THROW(all.encode(w, 0), CodecError);
  FetchRequest fetch;
  EXPECT_THROW(fetch.encode(w, 12), CodecError);
}

TEST(KafkaCodec, HeaderVersionFollowsTheFirstFlexibleVersion) {
  // Metadata v9: request header 2 (tagged fields); v8: header 1.
  auto v9 = hex_lower(request_frame(3, 9, 7, true, ""));
  // The size leaves itself out: 2 + 2 + 4 + 2 + 8 = 18 (0x12), and the empty tag section of header
  // 2 makes 19 (0x13).
  auto v8 = hex_lower(request_frame(3, 8, 7, false, ""));
  EXPECT_EQ(v9, "00000013" "0003" "0009" "00000007" "0008" "63616c6465726978" "00");
  EXPECT_EQ(v8, "00000012" "0003" "0008" "00000007" "0008" "63616c6465726978");
}

TEST(KafkaCodec, ResponsesDecodeAtTheirVersion) {
  // DescribeConfigs v0: is_default stands for the source.
  Writer w;
  w.i32(0);
  w.array_length(1);
  w.i16(0);
  w.nullable_string(std::nullopt);
  w.i8(2);
  w.string("orders");
  w.array_length(2);
  for (bool is_default : {true, false}) {
    w.string(is_default ? "retention.ms" : "secret");
    w.nullable_string(std::string("1"));
    w.boolean(false);
    w.boolean(is_default);
    w.boolean(!is_default);
  }
  Reader r(w.buffer());
  auto answer = DescribeConfigsResponse::decode(r, 0);
  ASSERT_EQ(answer.results.size(), 1u);
  EXPECT_EQ(answer.results[0].configs[0].config_source, 5);
  EXPECT_TRUE(answer.results[0].configs[1].is_sensitive);
  // Nothing left over shows that the decoder read exactly the version 0 layout.
  EXPECT_EQ(r.remaining(), 0u);
}

}  // namespace kafka_codec_test
