#include "core/text/utf8.hpp"

#include <gtest/gtest.h>

namespace calderix {
namespace {

TEST(Utf8, TruncatesByCharacters) {
  EXPECT_EQ(truncate_chars("abcdefghij", 10), "abcdefghij");
  EXPECT_EQ(truncate_chars("abcdefghij", 9), "abcdefghi\xE2\x80\xA6");
  EXPECT_EQ(truncate_chars("abc", 0), "\xE2\x80\xA6");
  EXPECT_EQ(truncate_chars("", 0), "");
  // Five characters of three bytes each.
  std::string wide = "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC";
  EXPECT_EQ(truncate_chars(wide, 4), wide.substr(0, 12) + "\xE2\x80\xA6");
  EXPECT_EQ(count_chars(wide), 5u);
}

TEST(Utf8, ReplacesInvalidUtf8) {
  EXPECT_TRUE(is_valid_utf8("caf\xC3\xA9"));
  EXPECT_FALSE(is_valid_utf8("caf\xC3"));
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));
  EXPECT_EQ(repair_utf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(repair_utf8("caf\xC3\xA9"), "caf\xC3\xA9");
}

TEST(Utf8, DecodesAndEncodesEachLength) {
  struct Case {
    std::string_view bytes;
    char32_t cp;
  };
  const Case cases[] = {{"A", U'A'}, {"\xC3\xA9", U'\u00E9'}, {"\xE3\x80\x80", U'\u3000'}, {"\xF0\x9F\x98\x80", U'\U0001F600'}};
  for (const auto& c : cases) {
    char32_t cp = 0;
    EXPECT_EQ(utf8_sequence(c.bytes, 0, &cp), c.bytes.size());
    EXPECT_EQ(cp, c.cp);
    std::string out;
    append_utf8(out, c.cp);
    EXPECT_EQ(out, c.bytes);
  }
  // Overlong, surrogate, past U+10FFFF, cut short.
  for (std::string_view bad : {"\xC0\x80", "\xE0\x80\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE3\x80"}) {
    EXPECT_EQ(utf8_sequence(bad, 0), 0u);
  }
}

}  // namespace
}  // namespace calderix
