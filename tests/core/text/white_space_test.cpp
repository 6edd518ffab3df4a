#include "core/text/white_space.hpp"

#include <gtest/gtest.h>

namespace calderix {
namespace {

TEST(WhiteSpace, TrimsUnicodeWhiteSpace) {
  EXPECT_EQ(trim_whitespace("  a b\t\n"), "a b");
  EXPECT_EQ(trim_whitespace("\xC2\xA0x\xE3\x80\x80"), "x");
  EXPECT_EQ(trim_whitespace(" \xE2\x80\x83 "), "");
  EXPECT_EQ(trim_whitespace("\xC3\xA9"), "\xC3\xA9");
  EXPECT_EQ(trim_whitespace("\xE3\x80\x80"), "");
  // Bytes that are not UTF-8 are kept, even one that would read as NEL on its own.
  EXPECT_EQ(trim_whitespace("\x85x\x85"), "\x85x\x85");
}

}  // namespace
}  // namespace calderix
