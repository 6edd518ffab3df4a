/*
 * Tests the conversion of DynamoDB typed JSON in both directions, and the decimal check by itself.
 * Reading is strict: a malformed attribute raises a `UserError`, which the `read` helper turns
 * into text so that one table can hold both refusals and accepted values. Writing is lenient: an
 * attribute with an unknown or ambiguous type becomes null and the rest of the item survives. The
 * last two tests push nesting depth and item size to their limits.
 */
#include "dynamodb/typed_json.hpp"

#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "core/json/json.hpp"
#include "core/json/json_reader.hpp"

namespace typed_json_test {

using namespace calderix;
using namespace calderix::dynamodb;

namespace {
// The sentence reading the typed JSON text gives, or "ok:" and the value to send.
std::string read(const std::string& text) {
  // Only `UserError` becomes text. Any other exception type leaves the helper and fails the test,
  // so a refusal must be raised as `UserError` to match a row.
  try {
    return "ok:" + dynamodb_attribute_from_json(Json::parse(text)).dump();
  } catch (const UserError& e) {
    return e.what();
  }
}
}  // namespace

TEST(DynamoTypedJson, FiniteDecimals) {
  // Size is judged by value, not by exponent: "0e999999" is zero, "1e-400" may underflow a double,
  // and the last entry is the largest finite double.
  for (const char* good : {"1", "-0.5", "+3", ".5", "5.", "1e3", "2E-7", "007", "0e999999", "1e-400", "1.7976931348623157e308"}) {
    EXPECT_TRUE(is_finite_decimal(good)) << good;
  }
  // Both "2e308", just past the largest double, and "1e400" are too large. An exponent needs
  // digits on both sides of the "e", and surrounding spaces are not trimmed.
  for (const char* bad : {"", " 1", "1 ", "0x10", "1_000", "1,5", "NaN", "nan", "inf", "-Infinity", "1e400", "1e", "e5",
                          ".", "+", "1.2.3", "--1", "1e+", "2e308"}) {
    EXPECT_FALSE(is_finite_decimal(bad)) << bad;
  }
}

TEST(DynamoTypedJson, ReadingChecksInOrder) {
  struct Case {
    std::string text, answer;
  };
  // Some rows break two rules to fix which check wins. In the map row "b" has a bad number and
  // comes first in the text, yet the answer is the string complaint about "a", so members are
  // visited in name order. Number text is kept as written ("007"), and empty or repeated sets
  // pass.
  for (const auto& c : std::vector<Case>{
           {R"("x")", "Attribute must be DynamoDB typed JSON."},
           {"{}", "Attribute must have exactly one DynamoDB type."},
           {R"({"S":"a","N":"1"})", "Attribute must have exactly one DynamoDB type."},
           {R"({"S":""})", R"(ok:{"S":""})"},
           {R"({"S":5})", "Attribute value must be a string."},
           {R"({"N":"007"})", R"(ok:{"N":"007"})"},
           {R"({"N":"1e400"})", "Number attribute is invalid."},
           {R"({"N":"NaN"})", "Number attribute is invalid."},
           {R"({"N":" 1"})", "Number attribute is invalid."},
           {R"({"N":7})", "Attribute value must be a string."},
           {R"({"B":"aGk="})", R"(ok:{"B":"aGk="})"},
           {R"({"B":"aGk"})", "Binary attribute must be base64."},
           {R"({"B":""})", R"(ok:{"B":""})"},
           {R"({"SS":"a"})", "Attribute set must be an array."},
           {R"({"SS":[]})", R"(ok:{"SS":[]})"},
           {R"({"SS":["a","a"]})", R"(ok:{"SS":["a","a"]})"},
           {R"({"NS":[1]})", "Attribute set must contain strings."},
           {R"({"NS":["1","x"]})", "Number set is invalid."},
           {R"({"BS":["%%"]})", "Binary set must contain base64."},
           {R"({"NULL":false})", "Null attribute is invalid."},
           {R"({"NULL":true})", R"(ok:{"NULL":true})"},
           {R"({"BOOL":"true"})", "Boolean attribute is invalid."},
           {R"({"Bool":true})", "Unsupported DynamoDB attribute type."},
           {R"({"s":"x"})", "Unsupported DynamoDB attribute type."},
           {R"({"M":[]})", "Map attribute is invalid."},
           {R"({"M":{"b":{"N":"x"},"a":{"S":5}}})", "Attribute value must be a string."},
           {R"({"M":{"b":{"N":"2"},"a":{"S":"x"}}})", R"(ok:{"M":{"a":{"S":"x"},"b":{"N":"2"}}})"},
           {R"({"L":{}})", "List attribute is invalid."},
           {R"({"L":[{"S":"ok"},5]})", "Attribute must be DynamoDB typed JSON."},
       }) {
    EXPECT_EQ(read(c.text), c.answer) << c.text;
  }
}

TEST(DynamoTypedJson, WritingOrdersMapsAndNullsUnknownTypes) {
  // An unknown type inside a list becomes null in its place, so later elements would keep their
  // index. "d" names two types and also becomes null. Map names are sorted at both levels, while
  // set order and "1.50" stay untouched.
  Json item = Json::parse(R"({"b":{"M":{"z":{"N":"1.50"},"a":{"L":[{"B":"aGk="},{"FUTURE":"x"}]}}},"a":{"NULL":true},
                              "c":{"SS":["y","x"]},"d":{"S":"a","N":"1"}})");
  EXPECT_EQ(dynamodb_item_to_json(item).dump(),
            R"({"a":{"NULL":true},"b":{"M":{"a":{"L":[{"B":"aGk="},null]},"z":{"N":"1.50"}}},"c":{"SS":["y","x"]},"d":null})");
}

TEST(DynamoTypedJson, NestingUpToTheReadersLimitConverts) {
  // The argument reader stops at 128 levels; anything it lets through converts.
  std::string text = R"({"S":"x"})";
  // The start text is one level deep and each wrap adds an object and an array: 1 + 62 * 2 = 125.
  for (int i = 0; i < 62; ++i) text = R"({"L":[)" + text + "]}";
  Json value = json::parse(text);  // 125 levels
  EXPECT_EQ(dynamodb_attribute_to_json(dynamodb_attribute_from_json(value)), value);
  std::string deeper = text;
  // One more wrap gives 127 levels, which still fits under 128. The second gives 129 and must be
  // refused.
  for (int i = 0; i < 2; ++i) deeper = R"({"L":[)" + deeper + "]}";
  EXPECT_THROW(json::parse(deeper), json::SyntaxError);
}

// An item of 100,000 attributes (about what fits in one item), in descending name order both
// ways, and a name the reader kept twice: every attribute once, in ascending order, the first
// value of a repeated name. Looking each name up made this take over a minute.
TEST(DynamoTypedJson, ItemsOfManyAttributesConvertWholeAndInOrder) {
  constexpr int kAttributes = 100'000;
  // Pads to six digits so that text order equals number order: 7 becomes "000007". An index of
  // seven digits would make the unsigned subtraction wrap around.
  auto name = [](int i) {
    std::string n = std::to_string(i);
    return std::string(6 - n.size(), '0') + n;
  };
  std::string text = "{";
  // Each entry ends in a comma, so the repeated "000007" entry added after the loop is also what
  // makes the JSON complete.
  for (int i = kAttributes - 1; i >= 0; --i) text += "\"" + name(i) + "\":{\"N\":\"" + std::to_string(i) + "\"},";
  text += "\"000007\":{\"S\":\"later\"}}";
  Json item = json::parse(text);
  // The extra one proves that the reader kept both copies of the repeated name; otherwise the
  // conversions below would have no duplicate to settle.
  ASSERT_EQ(item.size(), static_cast<std::size_t>(kAttributes) + 1);
  for (const Json& converted : {dynamodb_item_from_json(item), dynamodb_item_to_json(item)}) {
    ASSERT_EQ(converted.size(), static_cast<std::size_t>(kAttributes));
    int i = 0;
    for (const auto& [key, value] : converted.items()) {
      // With the size already checked, matching each position to its name rules out gaps, repeats
      // and wrong order. At position 7 the value must be the number "7", not the string "later".
      ASSERT_EQ(key, name(i)) << i;
      ASSERT_EQ(value, Json({{"N", std::to_string(i)}})) << i;
      ++i;
    }
  }
}

}  // namespace typed_json_test
