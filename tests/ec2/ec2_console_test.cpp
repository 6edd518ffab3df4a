/*
 * Tests how the base64 console output of EC2 becomes readable text, and how the answer becomes a
 * record. Raw samples are encoded by the local `b64` helper and passed to the decoder, which
 * strips terminal control sequences and repairs bad bytes. Text that is not strict base64 gives an
 * empty string instead of an error.
 */
#include <gtest/gtest.h>

#include "ec2/ec2_console.hpp"

namespace ec2_console_test {

using namespace calderix;
using namespace calderix::ec2;

namespace {
std::string b64(std::string_view bytes) {
  static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    // The casts matter where char is signed: a byte such as 0xff would otherwise extend its sign
    // over the other bits.
    unsigned n = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
    out += {a[n >> 18], a[(n >> 12) & 63], a[(n >> 6) & 63], a[n & 63]};
  }
  if (bytes.size() - i == 1) {
    unsigned n = (unsigned char)bytes[i] << 16;
    out += {a[n >> 18], a[(n >> 12) & 63], '=', '='};
  } else if (bytes.size() - i == 2) {
    // "hi" is 0x68 0x69, giving indices 26, 6 and 36: "aGk=".
    unsigned n = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8;
    out += {a[n >> 18], a[(n >> 12) & 63], a[(n >> 6) & 63], '='};
  }
  return out;
}
}  // namespace

TEST(Ec2Console, DecodesAndCleans) {
  struct Case {
    std::string raw, shown;
  };
  // Only complete colour codes vanish whole; after "\x1b(" the "B" stays.
  for (const auto& c : std::vector<Case>{{"hello\r\nworld", "hello\nworld"},
                                         {"\x1b[1;32mgreen\x1b[0m", "green"},
                                         {"\x1b(Bx", "Bx"},
                                         {"a\tb\x07\x7f\xc2\x85" "c", "a\tbc"},
                                         {"bad \xff byte", "bad \xEF\xBF\xBD byte"},
                                         {"end\x1b", "end"},
                                         {"cut\x1b[12", "cut"}}) {
    EXPECT_EQ(decode_console_output("  " + b64(c.raw) + "\n"), c.shown) << c.shown;
  }
  const std::string good = b64("hello world");
  // Outer whitespace is accepted, but a line break inside voids everything.
  EXPECT_EQ(decode_console_output(good.substr(0, 8) + "\n" + good.substr(8)), "");
  EXPECT_EQ(decode_console_output("aGk"), "");      // "hi" without its padding
  EXPECT_EQ(decode_console_output("aGk=="), "");    // extra padding
  EXPECT_EQ(decode_console_output("aGl="), "");     // leftover bits not zero
  EXPECT_EQ(decode_console_output("aGk="), "hi");
  EXPECT_EQ(decode_console_output(""), "");
}

TEST(Ec2Console, RecordFromAnswer) {
  // The id comes from the request, not the answer.
  EXPECT_EQ(to_json(console_output_of(Json{{"instanceId", "i-other"}}, "i-0123abcd", false)).dump(),
            R"({"instanceId":"i-0123abcd","output":"","timestamp":null,"latest":false})");
  EXPECT_EQ(console_output_of(Json{{"output", "aGk="}, {"timestamp", "2024-01-01T00:00:01.5Z"}}, "i-0123abcd", true).timestamp,
            1704067201500);
}

}  // namespace ec2_console_test
