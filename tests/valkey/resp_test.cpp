/*
 * Feeds RESP2 wire text to a ReplyReader and compares the parsed value, the failure sentence, the
 * bytes left over and the count of dropped items with tables of expected results. The reader takes
 * a view by reference and shortens it by what it consumed, so the helpers hand the unread rest
 * back on the following call. Most tables run the same wire both whole and in small pieces,
 * because a reply has to come out the same wherever the network splits it. The last tests cover
 * the other direction, encoding commands, and the conversion of replies to integers and texts.
 */
#include <gtest/gtest.h>

#include <optional>

#include "valkey/resp.hpp"

namespace resp_test {

using namespace calderix::valkey;

namespace {

// The size is taken before the move, since the string's content is unspecified afterwards. The
// false says the payload was not cut, so the second field equals the number of bytes held.
RespValue bulk(std::string bytes) {
  const auto n = bytes.size();
  return RespValue{RespBulk{std::move(bytes), n, false}};
}
RespValue arr(RespArray items) { return RespValue{std::move(items)}; }
RespValue integer(std::int64_t n) { return RespValue{n}; }

// Feeds all input at once; the outcome and how many bytes are left over.
std::pair<ReplyReader::Outcome, std::size_t> feed_whole(std::string_view input) {
  ReplyReader reader;
  auto outcome = reader.parse(input);
  // parse has shortened the view by now, so its size is what the reader did not consume.
  return {std::move(outcome), input.size()};
}

// Feeds one byte per call until something other than NeedMore comes back.
ReplyReader::Outcome feed_bytewise(const std::string& wire) {
  ReplyReader reader;
  std::string buffered;
  for (char c : wire) {
    buffered += c;
    // The view is made anew in each round because appending may move the string's storage.
    std::string_view view(buffered);
    auto outcome = reader.parse(view);
    // Drops the consumed front and keeps the unread tail for the next round: with 5 bytes buffered
    // and 2 left in the view, the first 3 go.
    buffered.erase(0, buffered.size() - view.size());
    if (!std::holds_alternative<ReplyReader::NeedMore>(outcome)) return outcome;
  }
  return ReplyReader::NeedMore{};
}

// A parsed value and NeedMore both give the placeholder text, so a case that wrongly succeeds or
// stalls fails the comparison with a readable message.
std::string failure_of(const ReplyReader::Outcome& outcome) {
  const auto* text = std::get_if<std::string>(&outcome);
  return text ? *text : "(no failure)";
}

// nested(2) is "*1\r\n*1\r\n:1\r\n": two arrays of one item around the integer 1.
std::string nested(int depth) {
  std::string wire;
  for (int i = 0; i < depth; ++i) wire += "*1\r\n";
  return wire + ":1\r\n";
}

}  // namespace

TEST(RespReader, ValuesWholeAndByteByByte) {
  const std::string big(100000, 'x');
  struct Case {
    std::string wire;
    RespValue value;
  };
  // Some rows carry a rule: a payload may contain CR LF because its length bounds it, a negative
  // bulk length such as -7 reads as nil, and an invalid UTF-8 byte in a simple string becomes the
  // three bytes of U+FFFD. The 100,000-byte value keeps 65,536 bytes, reports its full length and
  // is marked as cut, and the items after it still parse.
  const std::vector<Case> cases = {
      {"+OK\r\n", RespValue{RespSimple{"OK"}}},
      {"+caf\xff\r\n", RespValue{RespSimple{"caf\xEF\xBF\xBD"}}},
      {"-ERR nope\r\n", RespValue{RespError{"ERR nope"}}},
      {":-42\r\n", integer(-42)},
      {":+5\r\n", integer(5)},
      {":-9223372036854775808\r\n", integer(std::numeric_limits<std::int64_t>::min())},
      {"$3\r\na\r\n\r\n", bulk("a\r\n")},
      {"$0\r\n\r\n", bulk("")},
      {"$-1\r\n", RespValue{RespNil{}}},
      {"$-7\r\n", RespValue{RespNil{}}},
      {"*-1\r\n", RespValue{RespNil{}}},
      {"*0\r\n", arr({})},
      {"*2\r\n:1\r\n*2\r\n$1\r\nk\r\n$-1\r\n", arr({integer(1), arr({bulk("k"), RespValue{RespNil{}}})})},
      {"$100000\r\n" + big + "\r\n", RespValue{RespBulk{big.substr(0, 65536), 100000, true}}},
      {"*3\r\n$100000\r\n" + big + "\r\n$1\r\nz\r\n*1\r\n$0\r\n\r\n",
       arr({RespValue{RespBulk{big.substr(0, 65536), 100000, true}}, bulk("z"), arr({bulk("")})})},
      {nested(8), [] {
         // Built from the inside out to match nested(8), the deepest nesting accepted; nested(9)
         // is among the failures below.
         RespValue v = integer(1);
         for (int i = 0; i < 8; ++i) v = arr({v});
         return v;
       }()},
  };
  for (const auto& c : cases) {
    // The added reply is 7 bytes long, 5 for "+next" and 2 for CR LF, and has to be left
    // untouched.
    auto [whole, left] = feed_whole(c.wire + "+next\r\n");
    ASSERT_TRUE(std::holds_alternative<RespValue>(whole)) << c.wire.substr(0, 40) << failure_of(whole);
    EXPECT_EQ(std::get<RespValue>(whole), c.value) << c.wire.substr(0, 40);
    EXPECT_EQ(left, 7u) << "the next reply stays in the input";
    auto bytewise = feed_bytewise(c.wire);
    ASSERT_TRUE(std::holds_alternative<RespValue>(bytewise)) << c.wire.substr(0, 40) << failure_of(bytewise);
    EXPECT_EQ(std::get<RespValue>(bytewise), c.value) << c.wire.substr(0, 40);
  }
}

TEST(RespReader, Failures) {
  const std::string long_line = "+" + std::string(70000, 'a');
  struct Case {
    std::string wire;
    std::string failure;
  };
  // The numeric limits are tried one past the edge: 1,000,001 items, 67,108,865 bytes (64 MiB is
  // 67,108,864) and one above the largest int64. The oversized bulk is refused from its length
  // line, as no payload follows it.
  const std::vector<Case> cases = {
      {nested(9), "The cache sent a reply nested deeper than Calderix reads."},
      {"*1000001\r\n", "The cache sent more items than Calderix reads at once."},
      {"$67108865\r\n", "A value from the cache was larger than Calderix reads (64 MiB)."},
      {long_line, "The cache sent a line longer than Calderix reads."},
      {":12a\r\n", "The cache sent a malformed length."},
      {":-\r\n", "The cache sent a malformed length."},
      {":\r\n", "The cache sent a malformed length."},
      {": 1\r\n", "The cache sent a malformed length."},
      {":9223372036854775808\r\n", "The cache sent a malformed length."},
      {"$x\r\n", "The cache sent a malformed length."},
      {"_\r\n", "The cache sent something that is not RESP2."},
      {"!3\r\nerr\r\n", "The cache sent something that is not RESP2."},
      {"\r\n", "The cache sent something that is not RESP2."},
      // The bytes after a bulk payload must be CR LF: a stream out of step is not read as data.
      {"$3\r\nabcd\r\n", "The cache sent something that is not RESP2."},
      {"$3\r\nabc\rX", "The cache sent something that is not RESP2."},
      {"$3\r\nabc\n\r", "The cache sent something that is not RESP2."},
      {"*2\r\n$1\r\nab\r\n", "The cache sent something that is not RESP2."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failure_of(feed_whole(c.wire).first), c.failure) << c.wire.substr(0, 40);
    EXPECT_EQ(failure_of(feed_bytewise(c.wire)), c.failure) << c.wire.substr(0, 40);
  }
}

TEST(RespReader, LimitEdgesThatPass) {
  // A line of 70,000 bytes with its CR LF in the same buffer is read.
  const std::string line(70000, 'a');
  auto [outcome, left] = feed_whole("+" + line + "\r\n");
  ASSERT_TRUE(std::holds_alternative<RespValue>(outcome));
  EXPECT_EQ(std::get<RespValue>(outcome), RespValue{RespSimple{line}});

  // 1,000,000 announced items are accepted (more bytes are needed), 8 open arrays too.
  EXPECT_TRUE(std::holds_alternative<ReplyReader::NeedMore>(feed_whole("*1000000\r\n").first));
  EXPECT_TRUE(std::holds_alternative<ReplyReader::NeedMore>(feed_whole("*1\r\n*1\r\n*1\r\n*1\r\n*1\r\n*1\r\n*1\r\n*1\r\n").first));
}

TEST(RespReader, ReplySizeCountsEveryByte) {
  // A 64 MiB value is a valid length, but with its length line and CR LF the reply passes
  // 64 MiB; fed in chunks, memory stays at the capture limit.
  ReplyReader reader;
  std::string_view head = "$67108864\r\n";
  ASSERT_TRUE(std::holds_alternative<ReplyReader::NeedMore>(reader.parse(head)));
  // 64 chunks of 1 MiB make 67,108,864 bytes, and the 11 bytes of the length line push the total
  // past the limit before the payload is complete. The rest of a view is not carried to the next
  // round, so this counts on the reader consuming whole chunks.
  const std::string chunk(1 << 20, 'v');
  ReplyReader::Outcome outcome = ReplyReader::NeedMore{};
  for (int i = 0; i < 64 && std::holds_alternative<ReplyReader::NeedMore>(outcome); ++i) {
    std::string_view view(chunk);
    outcome = reader.parse(view);
  }
  EXPECT_EQ(failure_of(outcome), "A reply from the cache was larger than Calderix reads (64 MiB).");

  // So do lines: simple strings whose bytes add up past 64 MiB.
  ReplyReader many;
  std::string_view open = "*1000000\r\n";
  ASSERT_TRUE(std::holds_alternative<ReplyReader::NeedMore>(many.parse(open)));
  std::string lines;
  // Each line is 65,003 bytes, so a round adds 1,040,048. The limit is passed in round 65, and 80
  // rounds leave room; the items sent stay far below the announced 1,000,000, so the array cannot
  // complete first.
  for (int i = 0; i < 16; ++i) lines += "+" + std::string(65000, 's') + "\r\n";
  outcome = ReplyReader::NeedMore{};
  for (int round = 0; round < 80 && std::holds_alternative<ReplyReader::NeedMore>(outcome); ++round) {
    std::string_view view(lines);
    outcome = many.parse(view);
  }
  EXPECT_EQ(failure_of(outcome), "A reply from the cache was larger than Calderix reads (64 MiB).");
}

TEST(RespReader, WaitsForTheRestOfAnArray) {
  ReplyReader reader;
  std::string_view first = "*2\r\n:1\r\n";
  EXPECT_TRUE(std::holds_alternative<ReplyReader::NeedMore>(reader.parse(first)));
  // The reader itself holds the half-finished array between calls, so the second call needs only
  // the new bytes.
  EXPECT_TRUE(first.empty());
  std::string_view second = ":2\r\n";
  auto outcome = reader.parse(second);
  ASSERT_TRUE(std::holds_alternative<RespValue>(outcome));
  EXPECT_EQ(std::get<RespValue>(outcome), arr({integer(1), integer(2)}));
}

TEST(RespReader, ItemLimitKeepsTheFirstItemsOfEveryArray) {
  struct Case {
    std::string wire;
    std::size_t limit;
    RespValue value;
    std::uint64_t dropped;
  };
  // Drops are summed over all arrays. In the last row, with limit 1, the outer array loses "z" and
  // the inner one "y", which makes 2.
  const std::vector<Case> cases = {
      {"*3\r\n$1\r\na\r\n$1\r\nb\r\n$1\r\nc\r\n", 2, arr({bulk("a"), bulk("b")}), 1},
      {"*3\r\n$1\r\na\r\n$1\r\nb\r\n$1\r\nc\r\n", 3, arr({bulk("a"), bulk("b"), bulk("c")}), 0},
      // As SCAN answers: a cursor and the keys; each array is bounded on its own.
      {"*2\r\n$1\r\n0\r\n*4\r\n$2\r\nk1\r\n:7\r\n$2\r\nk3\r\n$-1\r\n", 2, arr({bulk("0"), arr({bulk("k1"), integer(7)})}), 2},
      {"*2\r\n*2\r\n$1\r\nx\r\n$1\r\ny\r\n$1\r\nz\r\n", 1, arr({arr({bulk("x")})}), 2},
  };
  for (const auto& c : cases) {
    // Pieces of 3 bytes split length lines and payloads, so skipping an item has to survive a
    // pause in the middle of it.
    for (const std::size_t piece : {c.wire.size(), std::size_t{3}}) {
      ReplyReader reader;
      reader.set_item_limit(c.limit);
      std::string buffered;
      std::optional<ReplyReader::Outcome> outcome;
      for (std::size_t at = 0; at < c.wire.size() && !outcome; at += piece) {
        buffered += c.wire.substr(at, piece);
        std::string_view view(buffered);
        auto read = reader.parse(view);
        buffered.erase(0, buffered.size() - view.size());
        if (!std::holds_alternative<ReplyReader::NeedMore>(read)) outcome = std::move(read);
      }
      ASSERT_TRUE(outcome && std::holds_alternative<RespValue>(*outcome)) << c.wire << " in pieces of " << piece;
      EXPECT_EQ(std::get<RespValue>(*outcome), c.value) << c.wire << " in pieces of " << piece;
      EXPECT_EQ(reader.items_dropped(), c.dropped) << c.wire << " in pieces of " << piece;
      // Dropped items are still consumed; if their bytes stayed, the next reply would start in the
      // wrong place.
      EXPECT_TRUE(buffered.empty());
    }
  }
}

TEST(RespReader, CaptureLimitCanBeRaised) {
  ReplyReader reader;
  // Under the default limit a value of this size is cut to 65,536 bytes, as the first table shows;
  // here it comes back whole and unmarked.
  reader.set_capture_limit(kWholeValueCaptureLimit);
  const std::string value(100000, 'z');
  const std::string wire = "$100000\r\n" + value + "\r\n";
  std::string_view view(wire);
  auto outcome = reader.parse(view);
  ASSERT_TRUE(std::holds_alternative<RespValue>(outcome));
  EXPECT_EQ(std::get<RespValue>(outcome), bulk(value));
}

TEST(RespCodec, EncodeCommand) {
  EXPECT_EQ(encode_command({}), "*0\r\n");
  EXPECT_EQ(encode_command({"SET", "k", "v"}), "*3\r\n$3\r\nSET\r\n$1\r\nk\r\n$1\r\nv\r\n");
  // Both strings need an explicit length because a NUL would end them early. The key counts 4
  // bytes, and the whole command 4 + 4 + 5 + 4 + 6 = 23.
  EXPECT_EQ(encode_command({"GET", std::string("a\0\r\n", 4)}), std::string("*2\r\n$3\r\nGET\r\n$4\r\na\0\r\n\r\n", 23));
}

TEST(RespCodec, ReadingRepliesAsIntegersAndTexts) {
  struct Case {
    RespValue reply;
    std::optional<std::int64_t> integer;
    std::optional<std::string> text;
  };
  // Spaces around a number are ignored for the integer but kept in the text, while a space inside
  // it gives no integer. An error reply yields neither, even when its text is numeric, and an
  // integer reply yields no text.
  const std::vector<Case> cases = {
      {integer(7), 7, std::nullopt},
      {bulk(" 42 "), 42, " 42 "},
      {RespValue{RespSimple{"42"}}, 42, "42"},
      {bulk("4 2"), std::nullopt, "4 2"},
      {bulk("\xff"), std::nullopt, "\xEF\xBF\xBD"},
      {RespValue{RespError{"42"}}, std::nullopt, std::nullopt},
      {RespValue{RespNil{}}, std::nullopt, std::nullopt},
      {arr({integer(1)}), std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(reply_as_integer(c.reply), c.integer);
    EXPECT_EQ(reply_as_string(c.reply), c.text);
  }
}

}  // namespace resp_test
