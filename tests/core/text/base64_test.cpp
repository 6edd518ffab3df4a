#include "core/text/base64.hpp"

#include <gtest/gtest.h>

namespace calderix {
namespace {

TEST(Base64, DecodesPaddedTextAndRefusesEverythingElse) {
  struct Case {
    std::string_view text;
    std::optional<std::string> bytes;
  };
  const Case cases[] = {
      {"", std::string()},
      {"aGk=", std::string("hi")},
      {"aGk/", std::string("hi?")},
      {"AAE=", std::string("\x00\x01", 2)},
      {"aGk", std::nullopt},       // not a multiple of four
      {"aG=k", std::nullopt},      // padding in the middle
      {"aGk=aGk=", std::nullopt},  // padding before the last group
      {"aGl=", std::nullopt},      // bits left over under the padding
      {"aG!=", std::nullopt},      // outside the alphabet
      {"a===", std::nullopt},      // too much padding
      {"====", std::nullopt},      // padding alone
      {"aGk=a===", std::nullopt},  // padding in both groups
      {"aGlt=Gk=", std::nullopt},  // padding at the start of the last group
      {"aGl\x80", std::nullopt},   // a byte above ASCII
  };
  for (const auto& c : cases) EXPECT_EQ(decode_base64_strict(c.text), c.bytes) << c.text;
}

TEST(Base64, EveryByteValueRoundTripsAtEachLength) {
  std::string bytes;
  for (int i = 0; i < 3 * 256 + 2; ++i) bytes.push_back(static_cast<char>((i * 37) & 0xFF));
  for (std::size_t n : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{256}, bytes.size()}) {
    const std::string part = bytes.substr(0, n);
    EXPECT_EQ(decode_base64_strict(encode_base64(part)), part) << n;
  }
}

}  // namespace
}  // namespace calderix
