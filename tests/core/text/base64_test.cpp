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
  };
  for (const auto& c : cases) EXPECT_EQ(decode_base64_strict(c.text), c.bytes) << c.text;
}

}  // namespace
}  // namespace calderix
