// The pure parts of key browsing: scan arguments, scan replies, page sizes and their index
// arithmetic at the edges, stream positions and value previews.
#include "valkey/key_reader.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "valkey/cache_error.hpp"

namespace key_reader_test {

using namespace calderix;
using namespace calderix::valkey;

TEST(KeyScan, ArgumentsAndTheirRefusals) {
  const auto plain = check_scan_arguments("0", std::nullopt, std::nullopt, std::nullopt);
  EXPECT_EQ(plain.pattern, "*");
  EXPECT_EQ(plain.count, "200");
  EXPECT_FALSE(plain.type);
  // The count is brought into the range 1 to 500 and not refused: 0 becomes 1 and 5000 becomes
  // 500. Left out, it is 200.
  EXPECT_EQ(check_scan_arguments("0", "", std::nullopt, 0).count, "1");
  EXPECT_EQ(check_scan_arguments("0", "a*", "ReJSON-RL", 5000).count, "500");
  struct Case {
    std::string cursor;
    std::optional<std::string> pattern, type;
    std::string sentence;
  };
  // Each row breaks one rule. The cursor must be 1 to 20 digits, the pattern at most 1024 bytes,
  // and the type must match exactly, so "String" fails. An empty type is refused, whereas a type
  // left out means no filter.
  const std::vector<Case> cases = {
      {std::string(21, '1'), std::nullopt, std::nullopt, "The scan position is not valid. Start the scan again."},
      {"12a", std::nullopt, std::nullopt, "The scan position is not valid. Start the scan again."},
      {"", std::nullopt, std::nullopt, "The scan position is not valid. Start the scan again."},
      {"0", std::string(1025, 'p'), std::nullopt, "The key pattern is too long."},
      {"0", std::nullopt, "String", "Choose a key type from the list."},
      {"0", std::nullopt, "", "Choose a key type from the list."},
  };
  for (const auto& c : cases) {
    try {
      check_scan_arguments(c.cursor, c.pattern, c.type, std::nullopt);
      ADD_FAILURE() << c.cursor;
    } catch (const CacheError& e) {
      EXPECT_EQ(e.what(), c.sentence);
    }
  }
  // The longest values that still pass. Twenty nines are more than a 64-bit cursor can hold, so
  // the check looks at digits and length, not at the number.
  EXPECT_NO_THROW(check_scan_arguments(std::string(20, '9'), std::string(1024, 'p'), "stream", 1));
}

TEST(KeyScan, ReplyShapes) {
  // The three parts are the bytes kept, the full size and whether the value was cut; here nothing
  // is.
  auto bulk = [](std::string s) { return RespValue{RespBulk{s, s.size(), false}}; };
  auto [cursor, items] = map_scan_reply(RespValue{RespArray{bulk("17"), RespValue{RespArray{bulk("a"), bulk("b")}}}});
  EXPECT_EQ(cursor, "17");
  EXPECT_EQ(items.size(), 2u);
  // Anything but a string as cursor reads as "0", which ends the scan instead of sending a made-up
  // position back. Nil in place of the items is an empty page.
  auto [zero, none] = map_scan_reply(RespValue{RespArray{RespValue{std::int64_t{5}}, RespValue{RespNil{}}}});
  EXPECT_EQ(zero, "0") << "a cursor that is not a string";
  EXPECT_TRUE(none.empty());
  // The reply must be an array of exactly two: one element, three elements, nil and a bare string
  // are each refused.
  for (const auto& bad : {RespValue{RespArray{bulk("0")}}, RespValue{RespArray{bulk("0"), bulk("a"), bulk("b")}},
                          RespValue{RespNil{}}, bulk("0")}) {
    try {
      map_scan_reply(bad);
      ADD_FAILURE();
    } catch (const CacheError& e) {
      EXPECT_EQ(e.kind(), CacheErrorKind::Connection);
      EXPECT_STREQ(e.what(), "The cache sent an unexpected SCAN reply.");
    }
  }
  // A lone 0xff byte is not valid UTF-8, so the name has no text and only its base64 identifies
  // the key. An empty name is valid text and gives "", not null.
  const auto odd = key_name_from_bytes("\xff");
  EXPECT_FALSE(odd.text);
  EXPECT_EQ(odd.base64, "/w==");
  EXPECT_EQ(to_json(key_name_from_bytes("")).dump(), R"({"text":"","base64":""})");
}

TEST(KeyReader, PageSizes) {
  struct Case {
    std::optional<std::int64_t> length, memory;
    std::optional<std::uint64_t> limit;
    std::uint64_t size;
  };
  // Memory divided by length gives the bytes per item: 100,000,000 / 1000 = 100,000, of which 41
  // fit. A weight that would allow fewer than 10 still gives 10, but a smaller limit wins, so 0
  // becomes 1. With length 0 or no weight there is nothing to divide and the limit or the default
  // of 100 stands. 1 byte over 3 items would round to 0, hence the minimum of one.
  const std::vector<Case> cases = {
      {1000, 8388608, std::nullopt, 100},      // 8,388 bytes a field: budget 500
      {1000, 100000000, std::nullopt, 41},     // 100,000 bytes a field
      {10, 83886080, 400, 10},                 // 8 MiB an item: the floor
      {std::nullopt, std::nullopt, 0, 1},
      {std::nullopt, std::nullopt, 10000, 500},
      {5, std::nullopt, 250, 250},             // memory hidden: the limit alone
      {0, 100, std::nullopt, 100},
      {3, 1, 500, 500},                        // under a byte an item counts as one
  };
  for (const auto& c : cases) EXPECT_EQ(key_page_size(c.length, c.memory, c.limit), c.size);
}

TEST(KeyReader, IndexArithmeticNeverWraps) {
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  // Both ends are inclusive, as in LRANGE: 95 + 10 - 1 = 104.
  const auto r = page_index_range(95, 10);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->start, 95);
  EXPECT_EQ(r->stop, 104);
  // A page of one stops where it starts, so the largest index is still allowed; one item more has
  // no valid stop.
  ASSERT_TRUE(page_index_range(kMax, 1));
  EXPECT_EQ(page_index_range(kMax, 1)->stop, std::numeric_limits<std::int64_t>::max());
  EXPECT_FALSE(page_index_range(kMax, 2)) << "stop past the largest index";
  EXPECT_FALSE(page_index_range(kMax + 1, 1));
  EXPECT_FALSE(page_index_range(std::numeric_limits<std::uint64_t>::max(), 500));
  EXPECT_FALSE(next_page_offset(95, 10, 100));
  // 80 + 10 = 90 is still inside 100 items, while 95 + 10 = 105 above is past the end and gives no
  // next page.
  EXPECT_EQ(next_page_offset(80, 10, 100), 90u);
  EXPECT_EQ(next_page_offset(0, 100, 250), 100u);
  EXPECT_FALSE(next_page_offset(200, 100, 250));
  // Without a length nobody can tell whether more follows, so no next page is offered.
  EXPECT_FALSE(next_page_offset(0, 10, std::nullopt));
  // In 64 bits this sum would wrap round to 9, which is below 100 and would pass for a real
  // offset.
  EXPECT_FALSE(next_page_offset(std::numeric_limits<std::uint64_t>::max(), 10, 100));
}

TEST(KeyReader, StreamIdsAndPreviews) {
  // The sequence part may be left out, and each part may be as large as an unsigned 64-bit number.
  for (const char* ok : {"7-3", "7", "0-0", "18446744073709551615-18446744073709551615"}) EXPECT_TRUE(is_valid_stream_id(ok)) << ok;
  // A second dash, 21 digits, an empty part and letters all fail. So do "-" and "+", which XRANGE
  // itself would accept as the ends of the stream.
  for (const char* bad : {"1-2-3", "123456789012345678901", "", "-", "1-", "a-1", "+"}) EXPECT_FALSE(is_valid_stream_id(bad)) << bad;
  const auto truncated = reply_to_value_preview(RespValue{RespBulk{std::string(65536, 'a'), 100000, true}});
  // The size is the one reported for the whole value, not the length of the text that was kept.
  EXPECT_EQ(truncated.size, 100000u);
  EXPECT_TRUE(truncated.truncated);
  EXPECT_EQ(truncated.text.size(), 65536u);
  const auto number = reply_to_value_preview(RespValue{std::int64_t{-42}});
  EXPECT_EQ(number.text, "-42");
  EXPECT_EQ(number.size, 3u);
  // Nil, an error and an array have no single value to show, and all three give the same empty
  // preview.
  for (const auto& none : {RespValue{RespNil{}}, RespValue{RespError{"ERR"}}, RespValue{RespArray{}}}) {
    EXPECT_EQ(s3::to_json(reply_to_value_preview(none)),
              (Json{{"encoding", "null"}, {"text", ""}, {"size", 0}, {"truncated", false}}));
  }
}

}  // namespace key_reader_test
