/*
 * Pins down how the captured bytes of a value become a preview: the encoding chosen, the text
 * shown, the size and the truncated flag. One table is run through encode_value_preview,
 * take_value_preview and a conversion to ValuePreview, which must all serialise to the same JSON
 * text. Separate tests hold the nesting depth up to which text still counts as JSON, and the
 * output of escape_nonprintable_bytes.
 */
#include "s3/previews/value_preview.hpp"

#include <gtest/gtest.h>

#include "core/json/json.hpp"

namespace value_preview_test {

using namespace calderix::s3;

TEST(ValuePreview, TextJsonOrBase64) {
  const struct {
    std::string captured;
    // The size of the whole value, of which captured may be only the start. A figure below the
    // captured length is raised to it: "abc" with 1 gives size 3 and is not truncated.
    std::uint64_t full;
    // The same bytes can end differently by size: "caf" plus a lone C3 loses that byte when the
    // value goes on (size 9), but is base64 when it is the whole value (size 4). Control
    // characters other than tab and line breaks also lead to base64, and bare numbers and strings
    // stay utf8.
    const char* expected;
  } cases[] = {
      {"", 0, R"({"encoding":"utf8","text":"","size":0,"truncated":false})"},
      {"", 10, R"({"encoding":"utf8","text":"","size":10,"truncated":true})"},
      {"[1, 2]", 6, R"({"encoding":"json","text":"[1, 2]","size":6,"truncated":false})"},
      {"  [1, 2]\n", 9, R"({"encoding":"json","text":"  [1, 2]\n","size":9,"truncated":false})"},
      {"[1, 2]", 20, R"({"encoding":"utf8","text":"[1, 2]","size":20,"truncated":true})"},
      // Only JSON's own white space may come before the document.
      {"\xC2\xA0[1]", 5, "{\"encoding\":\"utf8\",\"text\":\"\xC2\xA0[1]\",\"size\":5,\"truncated\":false}"},
      {"\xE2\x80\x83{}", 5, "{\"encoding\":\"utf8\",\"text\":\"\xE2\x80\x83{}\",\"size\":5,\"truncated\":false}"},
      {"[abc", 4, R"({"encoding":"utf8","text":"[abc","size":4,"truncated":false})"},
      {"123", 3, R"({"encoding":"utf8","text":"123","size":3,"truncated":false})"},
      {"\"s\"", 3, R"({"encoding":"utf8","text":"\"s\"","size":3,"truncated":false})"},
      {"caf\xC3", 9, R"({"encoding":"utf8","text":"caf","size":9,"truncated":true})"},
      {"caf\xC3", 4, R"({"encoding":"base64","text":"Y2Fmww==","size":4,"truncated":false})"},
      {"a\tb\r\n\xC3\xA9\xC2\xA0", 9, "{\"encoding\":\"utf8\",\"text\":\"a\\tb\\r\\n\xC3\xA9\xC2\xA0\",\"size\":9,\"truncated\":false}"},
      {std::string("a\0b", 3), 3, R"({"encoding":"base64","text":"YQBi","size":3,"truncated":false})"},
      {"a\x1B", 2, R"({"encoding":"base64","text":"YRs=","size":2,"truncated":false})"},
      {"a\x7F", 2, R"({"encoding":"base64","text":"YX8=","size":2,"truncated":false})"},
      {"a\xC2\x85", 3, R"({"encoding":"base64","text":"YcKF","size":3,"truncated":false})"},
      {"abc", 1, R"({"encoding":"utf8","text":"abc","size":3,"truncated":false})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_json(encode_value_preview(c.captured, c.full)).dump(), c.expected) << c.captured;
    // Handing the bytes over changes nothing that is shown, a character cut at the end included.
    EXPECT_EQ(to_json(take_value_preview(c.captured, c.full)).dump(), c.expected) << c.captured;
    EXPECT_EQ(to_json(ValuePreview(encode_value_preview(c.captured, c.full))).dump(), c.expected) << c.captured;
  }
}

TEST(ValuePreview, JsonNestedPastTheReadersLimitIsText) {
  for (std::size_t depth : {128u, 129u}) {
    const std::string text = std::string(depth, '[') + std::string(depth, ']');
    // 129 nested arrays are still well-formed JSON, but one level too deep to be labelled so.
    EXPECT_EQ(encode_value_preview(text, text.size()).encoding, depth <= 128 ? "json" : "utf8") << depth;
  }
}

TEST(ValuePreview, EscapesEveryByteThatIsNotPlainAscii) {
  // The backslash is escaped as well, so an escape in the output cannot be confused with the same
  // characters in the input.
  EXPECT_EQ(escape_nonprintable_bytes("a\\\n\xFF"), "a\\x5c\\x0a\\xff");
  EXPECT_EQ(escape_nonprintable_bytes(""), "");
  EXPECT_EQ(escape_nonprintable_bytes(" \x7F"), " \\x7f");
  EXPECT_EQ(escape_nonprintable_bytes("\xC3\xA9"), "\\xc3\\xa9");
}

}  // namespace value_preview_test
