/*
 * Checks parse_json_document, which turns a text into a tree of JsonNode, and the JsonReader steps
 * it can be split into. Refused texts go through fault, which turns the SyntaxError into its
 * message, so wording, line and column are compared as one string. Accepted texts are judged by
 * walking the tree.
 */
#include "core/json/json_document.hpp"

#include <gtest/gtest.h>

namespace calderix::json {
namespace {

// Gives "accepted" when nothing is thrown, so a text that should have been refused shows up as a
// readable mismatch. An exception of another type passes through and fails the test.
std::string fault(const std::string& text) {
  try {
    parse_json_document(text);
  } catch (const SyntaxError& e) {
    return e.what();
  }
  return "accepted";
}

TEST(JsonDocument, KeepsMembersInOrderAndNumbersAsWritten) {
  // 1.50, 1.5 and 15e-1 are equal as doubles, and -0 would lose its sign as an integer, so a node
  // holding a converted number would fail here.
  JsonNode doc = parse_json_document(R"({"b":[1.50,1.5,15e-1,-0],"a":{"x":"\u0061"},"c":true,"d":null})");
  ASSERT_TRUE(doc.is_object());
  ASSERT_EQ(doc.members.size(), 4u);
  EXPECT_EQ(doc.members[0].first, "b");
  EXPECT_EQ(doc.members[1].first, "a");
  const auto& numbers = doc.members[0].second.items;
  ASSERT_EQ(numbers.size(), 4u);
  EXPECT_EQ(numbers[0].text, "1.50");
  EXPECT_EQ(numbers[1].text, "1.5");
  EXPECT_EQ(numbers[2].text, "15e-1");
  EXPECT_EQ(numbers[3].text, "-0");
  EXPECT_EQ(doc.find("a")->find("x")->text, "a");
  EXPECT_TRUE(doc.find("c")->boolean);
  EXPECT_EQ(doc.find("d")->kind, JsonNode::Kind::Null);
}

TEST(JsonDocument, SkipsALeadingByteOrderMark) {
  EXPECT_EQ(parse_json_document("\xEF\xBB\xBF{}").kind, JsonNode::Kind::Object);
  // After one space the mark is no longer leading and is refused at column 2.
  EXPECT_EQ(fault(" \xEF\xBB\xBF{}"), "Invalid JSON at line 1, column 2: unexpected character.");
}

TEST(JsonDocument, NestsUpTo64Levels) {
  EXPECT_EQ(fault(std::string(64, '[') + std::string(64, ']')), "accepted");
  EXPECT_EQ(fault(std::string(65, '[') + std::string(65, ']')), "Invalid JSON at line 1, column 65: nesting is too deep.");
}

TEST(JsonDocument, ReportsFaultsWithLineAndColumn) {
  struct Case {
    std::string text;
    std::string message;
  };
  for (const Case& c : std::vector<Case>{
           {"", "Invalid JSON at line 1, column 1: unexpected end of input."},
           {"   ", "Invalid JSON at line 1, column 4: unexpected end of input."},
           {R"({"a":1,"a":2})", "Invalid JSON at line 1, column 8: duplicate key \"a\"."},
           {R"({"a":1,"\u0061":2})", "Invalid JSON at line 1, column 8: duplicate key \"a\"."},
           {"{\"" + std::string(90, 'k') + "\":1,\"" + std::string(90, 'k') + "\":2}",
            "Invalid JSON at line 1, column 97: duplicate key \"" + std::string(80, 'k') + "\xE2\x80\xA6\"."},
           {"01", "Invalid JSON at line 1, column 2: unexpected content after the document."},
           {"[01]", "Invalid JSON at line 1, column 3: expected ',' or ']'."},
           {"1.", "Invalid JSON at line 1, column 3: bad number."},
           {".5", "Invalid JSON at line 1, column 1: unexpected character."},
           {"+1", "Invalid JSON at line 1, column 1: unexpected character."},
           {"1e", "Invalid JSON at line 1, column 3: bad number."},
           {"-", "Invalid JSON at line 1, column 2: bad number."},
           {"[1,]", "Invalid JSON at line 1, column 4: unexpected character."},
           {R"({"a":1,})", "Invalid JSON at line 1, column 8: expected a quoted key."},
           {R"({"a" 1})", "Invalid JSON at line 1, column 6: expected ':'."},
           {"\"a\tb\"", "Invalid JSON at line 1, column 3: control character in string."},
           {"\"\\u12x4\"", "Invalid JSON at line 1, column 4: bad \\u escape."},
           {"\"\\ud800\"", "Invalid JSON at line 1, column 8: unpaired surrogate."},
           {"\"\\\xC3\xA9\"", "Invalid JSON at line 1, column 4: bad escape."},
           {"{\r\n\"a\":\xC3\xA9}", "Invalid JSON at line 2, column 5: unexpected character."},
           {"\f1", "Invalid JSON at line 1, column 1: unexpected character."},
           {"truex", "Invalid JSON at line 1, column 5: unexpected content after the document."},
           {"tru", "Invalid JSON at line 1, column 1: unexpected token."},
       }) {
    EXPECT_EQ(fault(c.text), c.message) << c.text;
  }
  EXPECT_EQ(parse_json_document("\"\\t\\ud83d\\ude00\"").text, "\t\xF0\x9F\x98\x80");
}

TEST(JsonDocument, LowerOperationsLeaveThePositionAfterWhatTheyRead) {
  // Positions count from 0: the key with its quotes fills 2 to 6, which leaves 7.
  JsonReader reader(R"(  "key" : [1, 2] tail)");
  reader.skip_ws();
  EXPECT_EQ(reader.parse_json_string(), "key");
  EXPECT_EQ(reader.position(), 7u);
  reader.skip_ws();
  // Steps over the colon at 8; the value is read from the space at 9, so parse_json_value passes
  // leading whitespace itself.
  reader.set_position(reader.position() + 1);
  JsonNode value = reader.parse_json_value();
  EXPECT_EQ(value.items.size(), 2u);
  EXPECT_EQ(reader.position(), 16u);
  // The array's bracket closes at 15, so the reader stands at 16 with tail unread, and offset 16
  // is reported as column 17.
  EXPECT_EQ(reader.json_error_at("stop"), "Invalid JSON at line 1, column 17: stop.");
}

}  // namespace
}  // namespace calderix::json
