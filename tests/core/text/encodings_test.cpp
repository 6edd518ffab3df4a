#include <gtest/gtest.h>

#include "core/text/ascii.hpp"
#include "core/text/hex.hpp"
#include "core/text/percent.hpp"

namespace calderix {
namespace {

TEST(Ascii, LowersTrimsAndComparesOnlyAscii) {
  EXPECT_EQ(ascii_lower("X-Amz-Date \xC3\x89"), "x-amz-date \xC3\x89");
  EXPECT_TRUE(ascii_iequals("Content-Type", "content-TYPE"));
  EXPECT_FALSE(ascii_iequals("Content-Type", "Content-Typ"));
  EXPECT_EQ(trim_ascii(" \t\r\n a b \v\f"), "a b");
  EXPECT_EQ(trim_ascii("\xC2\xA0x"), "\xC2\xA0x");  // not ASCII: kept
}

TEST(Hex, DigitsBothWays) {
  EXPECT_EQ(hex_lower(std::string_view("\x00\x9F\xFF", 3)), "009fff");
  EXPECT_EQ(hex_digit(11), 'b');
  EXPECT_EQ(hex_digit(11, true), 'B');
  for (auto [c, v] : {std::pair{'0', 0}, {'9', 9}, {'a', 10}, {'F', 15}, {'g', -1}, {'%', -1}}) {
    EXPECT_EQ(hex_value(c), v) << c;
  }
}

TEST(Percent, EncodesUnreservedAndDecodesLeniently) {
  EXPECT_EQ(percent_encode("a b/c~\xC3\xA9"), "a%20b%2Fc~%C3%A9");
  EXPECT_EQ(percent_encode("a b/c", true), "a%20b/c");
  EXPECT_EQ(percent_encode("a Z-._~09"), "a%20Z-._~09");
  EXPECT_EQ(percent_encode("&?=#%\n·"), "%26%3F%3D%23%25%0A%C2%B7");
  struct Case {
    std::string_view in, out;
  };
  const Case cases[] = {{"a%20b", "a b"}, {"%2f%2F", "//"}, {"a+b", "a+b"}, {"100%", "100%"},
                        {"%4", "%4"},     {"%zz1", "%zz1"}, {"%41", "A"}};
  for (const auto& c : cases) EXPECT_EQ(percent_decode(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace calderix
