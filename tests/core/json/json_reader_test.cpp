/*
 * Checks the reader that builds Json values from text, in its three forms: parse gives the whole
 * value, parse_members hands over an object's members one by one, and parse_with_positions adds a
 * map from each value to its place in the text. The forms are held to the same faults and the same
 * depth bound, and is_json_text must agree with parse when given that bound. Results are compared
 * with fixed expectations, with the dumped text, or with nlohmann's own Json::parse. Faults arrive
 * as SyntaxError, with reason, line and column as separate fields.
 */
#include "core/json/json_reader.hpp"

#include "core/json/json_check.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace calderix::json {
namespace {

// Picks a member by place, because a lookup by key cannot tell repeated keys apart. It returns a
// reference into the object, not a copy, which the span lookups below depend on. There is no
// bounds check, so i must be below the object's size.
const std::pair<const std::string, Json>& member(const Json& object, std::size_t i) {
  return *(object.get_ref<const Json::object_t&>().begin() + static_cast<std::ptrdiff_t>(i));
}

TEST(JsonReader, KeepsNumberKinds) {
  EXPECT_EQ(parse("1").type(), Json::value_t::number_unsigned);
  // 2^64 - 1, the largest value that stays an integer; one more turns into a float below.
  EXPECT_EQ(parse("18446744073709551615").get<std::uint64_t>(), UINT64_MAX);
  EXPECT_EQ(parse("-1").type(), Json::value_t::number_integer);
  EXPECT_EQ(parse("-9223372036854775808").get<std::int64_t>(), INT64_MIN);
  // The way a number is written decides its kind: a fraction or an exponent makes a float even
  // when the value is whole.
  EXPECT_EQ(parse("1.0").type(), Json::value_t::number_float);
  EXPECT_EQ(parse("1e2").type(), Json::value_t::number_float);
  EXPECT_DOUBLE_EQ(parse("1e2").get<double>(), 100.0);
  // Beyond 64 bits an integer becomes a float.
  EXPECT_EQ(parse("18446744073709551616").type(), Json::value_t::number_float);
  EXPECT_EQ(parse("-9223372036854775809").type(), Json::value_t::number_float);
  EXPECT_DOUBLE_EQ(parse("0.1").get<double>(), 0.1);
  // Too small a number rounds to zero without a fault, while the fault table has 1e400 refused as
  // out of range.
  EXPECT_EQ(parse("1e-400").get<double>(), 0.0);
}

TEST(JsonReader, KeepsRepeatedKeysInOrder) {
  Json v = parse(R"({"b":1,"a":2,"b":3})");
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(member(v, 0).first, "b");
  EXPECT_EQ(member(v, 1).first, "a");
  EXPECT_EQ(member(v, 2).first, "b");
  EXPECT_EQ(member(v, 2).second.get<int>(), 3);
}

TEST(JsonReader, DecodesStrings) {
  EXPECT_EQ(parse(R"("a\"\\\/\b\f\n\r\t")").get<std::string>(), "a\"\\/\b\f\n\r\t");
  // The expected literal is split because a hex escape takes every hex digit that follows, so the
  // a would otherwise join \xA9.
  EXPECT_EQ(parse(R"("\u00e9\u0061")").get<std::string>(), "\xC3\xA9" "a");
  EXPECT_EQ(parse(R"("\ud83d\ude00")").get<std::string>(), "\xF0\x9F\x98\x80");
  EXPECT_EQ(parse("\"caf\xC3\xA9 \x7F\"").get<std::string>(), "caf\xC3\xA9 \x7F");
  std::string long_text(1000, 'x');
  EXPECT_EQ(parse("\"" + long_text + "\"").get<std::string>(), long_text);
}

// The checker with the reader's depth bound judges a text as the reader does, without
// building the value.
TEST(JsonReader, CheckerWithTheDepthBoundAgreesWithTheReader) {
  // Objects at even levels and arrays at odd ones, so nested(2, "1") is {"k":[1]}. The closing
  // loop walks the levels backwards to match each opener; its test compares before decrementing,
  // so the unsigned counter stops at 0.
  auto nested = [](std::size_t depth, const char* inner) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += i % 2 ? "[" : "{\"k\":";
    text += inner;
    for (std::size_t i = depth; i-- > 0;) text += i % 2 ? "]" : "}";
    return text;
  };
  // The cases sit on both sides of the 128-level bound. A scalar adds no level, so nested(128,
  // "1") fits, but nested(128, "[]") has 129 containers and does not; nested(127, "{}") has
  // exactly 128.
  const std::string cases[] = {nested(127, "1"), nested(128, "1"), nested(128, "[]"), nested(129, "1"),
                               nested(127, "{}"), nested(1, "tru"), "[1,]", " {\"a\": [1, 2.5e3, null]} "};
  for (const auto& text : cases) {
    bool reads = true;
    try {
      parse(text);
    } catch (const SyntaxError&) {
      reads = false;
    }
    EXPECT_EQ(is_json_text(text, kMaxDepth), reads) << text.size() << " bytes: " << text.substr(0, 40);
  }
  EXPECT_TRUE(is_json_text(nested(200, "1")));  // no bound by default
  EXPECT_FALSE(is_json_text(nested(200, "1"), kMaxDepth));
}

// Containers inside containers, of one, a few and many values, at several depths and beside
// empty ones: each value lands in its own container, in order (nlohmann's reader is the oracle).
TEST(JsonReader, ContainersHoldTheirOwnValuesAtEveryDepth) {
  std::string many = "[";
  // Each record holds two empty containers and a string after a number, so values of different
  // depths alternate 5000 times within one array.
  for (int i = 0; i < 5000; ++i) many += (i ? "," : "") + std::string(R"({"i":)") + std::to_string(i) + R"(,"l":[[],{}],"s":"v"})";
  many += "]";
  const std::string cases[] = {
      R"({"a":[1,{"b":[2,3],"c":{}},[]],"d":{"e":[{"f":1},{"g":[{"h":[[{}]]}]}]},"i":"j"})",
      R"([[1,2,3],[4,[5,[6,{"k":[7,8]}]]],{},[],{"x":{"y":{"z":[9]}},"w":0}])",
      R"({"b":1,"a":{"c":2,"d":3},"e":[4,{"b":5,"a":6}]})",
      R"([{"one":1}])",
      many,
  };
  for (const auto& text : cases) {
    const Json read = parse(text);
    // The texts are written without spaces, so the dump must match byte for byte, which also shows
    // that members such as b before a kept their order.
    EXPECT_EQ(read.dump(), text) << text.substr(0, 60);
    EXPECT_EQ(read, Json::parse(text)) << text.substr(0, 60);
  }
  Parsed with_spans = parse_with_positions(many);
  EXPECT_EQ(with_spans.value().dump(), many);
  // Must stay a reference: the map finds a value by the address of its node, so a copy would not
  // be found.
  const Json& last = with_spans.value().back()["l"];
  ASSERT_NE(with_spans.map.find(last), nullptr);
  EXPECT_EQ(many.substr(with_spans.map.find(last)->begin, 7), "[[],{}]");
}

TEST(JsonReader, NestsUpTo128Levels) {
  std::string ok = std::string(128, '[') + std::string(128, ']');
  EXPECT_NO_THROW(parse(ok));
  // The 129th bracket is the one that goes too deep, hence column 129.
  std::string deep = std::string(129, '[') + std::string(129, ']');
  try {
    parse(deep);
    FAIL() << "no error";
  } catch (const SyntaxError& e) {
    EXPECT_EQ(e.reason, "recursion limit exceeded");
    EXPECT_EQ(e.line, 1u);
    EXPECT_EQ(e.column, 129u);
  }
}

TEST(JsonReader, MembersOfAnObjectAreHandedInOrderWithoutTheObject) {
  const std::string text = R"( {"b": [1, {"c": null}], "\u0061": "x", "b": 2.5, "e": {}} )";
  std::vector<std::pair<std::string, Json>> seen;
  // The callback gets the value by non-const reference and may move it out, as here.
  EXPECT_TRUE(parse_members(text, [&](std::string& key, Json& value) { seen.emplace_back(key, std::move(value)); }));
  // Keys decoded, values whole, a repeated key kept in its place.
  const std::vector<std::pair<std::string, Json>> want = {
      {"b", parse(R"([1, {"c": null}])")}, {"a", "x"}, {"b", 2.5}, {"e", Json::object()}};
  EXPECT_EQ(seen, want);

  // A text that is valid but not an object gives false without a call and without a throw. The
  // empty object makes no call either, so the return value is what tells the two apart.
  for (const std::string other : {"[1]", "\"x\"", "3", "null", "{}"}) {
    bool handed = false;
    EXPECT_EQ(parse_members(other, [&](std::string&, Json&) { handed = true; }), other == "{}") << other;
    EXPECT_FALSE(handed) << other;
  }
  // The depth bound counts the object itself, as parse does.
  const auto nested = [](int n) { return "{\"k\":" + std::string(n, '[') + std::string(n, ']') + "}"; };
  // One object and 127 arrays make 128 levels, which fit; 128 arrays make 129.
  EXPECT_TRUE(parse_members(nested(127), [](std::string&, Json&) {}));
  EXPECT_THROW(parse(nested(128)), SyntaxError);
  EXPECT_THROW(parse_members(nested(128), [](std::string&, Json&) {}), SyntaxError);
}

// A document read inside another's member callback, or after a fault left a document half
// read, holds its own values and nothing of the other's.
TEST(JsonReader, ReadersInsideAnotherOrAfterAFaultKeepTheirOwnValues) {
  const std::string inner = R"({"x":[1,2,{"y":[3]}],"z":{"w":4}})";
  const std::string outer = R"({"a":[5,6],"text":")" + std::string(R"({\"x\":[1,2,{\"y\":[3]}],\"z\":{\"w\":4}})") + R"(","b":{"c":[7]}})";
  std::vector<Json> inside;
  Json rest = Json::object();
  ASSERT_TRUE(parse_members(outer, [&](std::string& key, Json& value) {
    // The decoded string is itself a document, parsed while the outer one is still being read.
    if (key == "text") inside.push_back(parse(value.get<std::string>()));
    else rest[key] = std::move(value);
  }));
  ASSERT_EQ(inside.size(), 1u);
  EXPECT_EQ(inside[0], Json::parse(inner));
  EXPECT_EQ(rest, Json::parse(R"({"a":[5,6],"b":{"c":[7]}})"));

  // Both texts stop with several containers open, five in the first and four in the second, so
  // leftovers would show up in the parse that follows.
  for (const std::string broken : {R"({"a":[1,{"b":[2,3,{"c":)", R"([[1,2],[3,{"d":4,"e":[5,)"}) {
    EXPECT_THROW(parse(broken), SyntaxError);
    EXPECT_EQ(parse(inner), Json::parse(inner)) << broken;
  }
}

// One refused text with the bare reason, without the sentence that what() builds around it, and
// the place of the fault counted from 1.
struct Fault {
  std::string text;
  std::string reason;
  std::size_t line;
  std::size_t column;
};

class JsonReaderFaults : public ::testing::TestWithParam<Fault> {};

TEST_P(JsonReaderFaults, ReportsReasonAndPosition) {
  const Fault& f = GetParam();
  std::string message;
  try {
    parse(f.text);
    FAIL() << "accepted: " << f.text;
  } catch (const SyntaxError& e) {
    message = e.what();
    EXPECT_EQ(e.reason, f.reason) << f.text;
    EXPECT_EQ(e.line, f.line) << f.text;
    EXPECT_EQ(e.column, f.column) << f.text;
  }
  // Reading an object's members one by one finds the same fault at the same place.
  try {
    // Many of the texts are not objects, yet the fault must still be thrown: returning false for
    // [1,] would end in FAIL.
    parse_members(f.text, [](std::string&, Json&) {});
    FAIL() << "members accepted: " << f.text;
  } catch (const SyntaxError& e) {
    EXPECT_EQ(e.what(), message) << f.text;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, JsonReaderFaults,
    ::testing::Values(Fault{"", "unexpected end of input", 1, 1}, Fault{"  \n ", "unexpected end of input", 2, 2},
                      Fault{"[1,]", "unexpected character", 1, 4}, Fault{"{\"a\":1,}", "expected a quoted key", 1, 8},
                      Fault{"{\"a\" 1}", "expected ':'", 1, 6}, Fault{"[1 2]", "expected ',' or ']'", 1, 4},
                      Fault{"[1", "expected ',' or ']'", 1, 3}, Fault{"{\"a\":1 \"b\":2}", "expected ',' or '}'", 1, 8},
                      Fault{"01", "trailing characters", 1, 2}, Fault{"{} {}", "trailing characters", 1, 4},
                      Fault{"+1", "unexpected character", 1, 1}, Fault{".5", "unexpected character", 1, 1},
                      Fault{"1.", "bad number", 1, 3}, Fault{"1e", "bad number", 1, 3}, Fault{"-", "bad number", 1, 2},
                      Fault{"1e400", "number out of range", 1, 1}, Fault{"tru", "unexpected token", 1, 1},
                      Fault{"nul1", "unexpected token", 1, 1}, Fault{"\"a\tb\"", "control character in string", 1, 3},
                      Fault{"\"\\x\"", "bad escape", 1, 4}, Fault{"\"\\\xC3\xA9\"", "bad escape", 1, 4},
                      Fault{"\"\\u12G4\"", "bad \\u escape", 1, 4}, Fault{"\"\\u12\"", "bad \\u escape", 1, 4},
                      Fault{"\"\\ud800\"", "unpaired surrogate", 1, 8}, Fault{"\"\\ud800\\u0041\"", "unpaired surrogate", 1, 14},
                      Fault{"\"\\udc00\"", "unpaired surrogate", 1, 8}, Fault{"\"abc", "unterminated string", 1, 5},
                      Fault{"\"abc\\", "unterminated string", 1, 6}, Fault{"\"\xFF\"", "invalid UTF-8", 1, 2},
                      Fault{"\"\xC0\xAF\"", "invalid UTF-8", 1, 2}, Fault{"\"\xED\xA0\x80\"", "invalid UTF-8", 1, 2},
                      Fault{"\f1", "unexpected character", 1, 1}, Fault{"{}\r\n  x", "trailing characters", 2, 3},
                      Fault{"[\"\xC3\xA9\", x]", "unexpected character", 1, 7},
                      Fault{"\xEF\xBB\xBF{}", "unexpected character", 1, 1}));

TEST(JsonReader, MessageNamesLineColumnAndReason) {
  try {
    parse("[1,]");
    FAIL();
  } catch (const SyntaxError& e) {
    EXPECT_STREQ(e.what(), "Invalid JSON at line 1, column 4: unexpected character.");
  }
}

TEST(JsonReader, SourceMapGivesSpansOfValuesAndKeys) {
  std::string text = "{\"a\": [1, 22],\n \"b\": \"x\"}";
  Parsed p = parse_with_positions(text);
  Parsed moved = std::move(p);  // node addresses survive a move
  const Json& root = moved.value();
  const Span* whole = moved.map.find(root);
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole->begin, 0u);
  // The end is exclusive, so end minus begin is the length.
  EXPECT_EQ(whole->end, text.size());

  const Json& a = member(root, 0).second;
  const Span* sa = moved.map.find(a);
  ASSERT_NE(sa, nullptr);
  EXPECT_EQ(text.substr(sa->begin, sa->end - sa->begin), "[1, 22]");
  // The key's span includes its quotes.
  EXPECT_EQ(text.substr(sa->key_begin, sa->key_end - sa->key_begin), "\"a\"");

  const Json& twenty_two = a[1];
  const Span* s22 = moved.map.find(twenty_two);
  ASSERT_NE(s22, nullptr);
  EXPECT_EQ(text.substr(s22->begin, s22->end - s22->begin), "22");
  // An array element has no key, which npos marks.
  EXPECT_EQ(s22->key_begin, Span::npos);

  const Json& b = member(root, 1).second;
  const Span* sb = moved.map.find(b);
  ASSERT_NE(sb, nullptr);
  // The second line is a space, "b", a colon, a space and then the value, whose opening quote is
  // the 7th character.
  Position pos = moved.map.position(sb->begin);
  EXPECT_EQ(pos.line, 2u);
  EXPECT_EQ(pos.column, 7u);
  // Given the exclusive end, stopped_at names the last character of the value, its closing quote
  // at column 9, and not the brace after it.
  Position stop = moved.map.stopped_at(sb->end);
  EXPECT_EQ(stop.line, 2u);
  EXPECT_EQ(stop.column, 9u);
}

TEST(JsonReader, PositionCountsCharactersNotBytes) {
  std::string text = "\xC3\xA9\xC3\xA9x";
  // Each é takes two bytes, so byte offset 4 is the third character.
  EXPECT_EQ(position_in(text, 4).column, 3u);
  EXPECT_EQ(position_in("a\r\nb", 3).line, 2u);
  EXPECT_EQ(position_in("a\r\nb", 3).column, 1u);
}

}  // namespace
}  // namespace calderix::json
