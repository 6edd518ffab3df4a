/*
 * Tests the text and binary frames a shell bridge exchanges, from the raw text of a call to the
 * exact text of a reply. Most tests run a table of inputs through one reader or writer and compare
 * the result, printing the input on failure. On the way in, a frame becomes either a call or an
 * error that carries an id when one could be read. On the way out, a value is wrapped in an
 * envelope, with raw bytes sent as base64. The binary-frame tests build their input with a shared
 * helper and decode the arguments through the codec into a small record.
 */
#include "core/codec/codec.hpp"
#include "core/json/json_reader.hpp"
#include "core/text/base64.hpp"
#include "shell/bridge_wire.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <variant>

namespace calderix {
namespace {

TEST(BridgeWire, RepeatedArgumentKeyReachesTheArgumentReaders) {
  auto call = parse_wire_call(R"({"id":1,"cmd":"network_log","args":{"since":1,"since":2}})");
  ASSERT_TRUE(call.has_value());
  ASSERT_TRUE(call->args.has_value());
  // Both entries stay, in order, so the reader of `since` can refuse the repeat.
  ASSERT_EQ(call->args->size(), 2u);
  // Stepping an iterator is what shows both entries, since a lookup by key would give just one of
  // them.
  auto it = call->args->begin();
  EXPECT_EQ(it.key(), "since");
  EXPECT_EQ(*it, 1);
  ++it;
  EXPECT_EQ(it.key(), "since");
  EXPECT_EQ(*it, 2);
}

TEST(BridgeWire, RefusesMalformedAndTooDeepCalls) {
  // The brackets balance, 129 open and 129 closed, so the depth alone can get this text refused.
  // The envelope object adds one more level around them.
  const std::string deep = std::string(129, '[') + std::string(129, ']');
  for (const std::string& text : {std::string("{"), std::string(R"({"id":1})"), std::string(R"({"cmd":"x"})"),
                                 R"({"id":1,"cmd":"x","args":)" + deep + "}"}) {
    EXPECT_FALSE(parse_wire_call(text).has_value()) << text;
  }
}

// Each member of the envelope counts from its first occurrence, as a lookup in the whole
// object finds it, and a fault anywhere in the frame refuses it, even past a good id.
TEST(BridgeWire, ReadsTheCallFromTheFirstOfEachMember) {
  // Here `args` is empty when the call carried arguments that are no object, such as `[1]`. Absent
  // or null arguments are expected as an empty object instead.
  struct Want {
    std::int64_t id;
    std::string cmd;
    std::optional<Json> args;
    std::string kind;
  };
  const struct {
    std::string text;
    // `WireCallError{8}` expects a refusal that still names call 8, because the id was good and
    // the command was not. `WireCallError{}` expects no id. The ids at the edge show the accepted
    // range: 9007199254740991, which is 2^53 - 1, passes in either sign, and one further is
    // refused.
    std::variant<Want, WireCallError> want;
  } cases[] = {
      {R"({"kind":"call","id":1,"cmd":"a","args":{"x":[1,{}]}})", Want{1, "a", Json{{"x", {1, Json::object()}}}, "call"}},
      {R"( { "args" : null , "cmd" : "b" , "id" : 2 } )", Want{2, "b", Json::object(), ""}},
      {R"({"id":3,"id":4,"cmd":"a","cmd":"b"})", Want{3, "a", Json::object(), ""}},
      {R"({"id":5,"cmd":"a","args":[1],"args":{"x":1}})", Want{5, "a", std::nullopt, ""}},
      {R"({"id":6,"cmd":"a","args":{"x":1},"args":[1]})", Want{6, "a", Json{{"x", 1}}, ""}},
      {R"({"\u0069d":7,"c\u006dd":"a\n","kind":1,"kind":"call"})", Want{7, "a\n", Json::object(), ""}},
      {R"({"id":-9007199254740991,"cmd":"a","other":{"id":1}})", Want{-9007199254740991, "a", Json::object(), ""}},
      {R"({"id":9007199254740991,"cmd":"a"})", Want{9007199254740991, "a", Json::object(), ""}},
      {R"({"id":9007199254740992,"cmd":"a"})", WireCallError{}},
      {R"({"id":-9007199254740992,"cmd":"a"})", WireCallError{}},
      {R"({"id":1.0,"cmd":"a"})", WireCallError{}},
      {R"({"id":"1","id":1,"cmd":"a"})", WireCallError{}},
      {R"({"id":8,"cmd":5,"cmd":"a"})", WireCallError{8}},
      {R"({"id":8})", WireCallError{8}},
      {R"({"id":9,"cmd":"a","x":tru})", WireCallError{}},
      {R"({"id":9,"cmd":"a"} {})", WireCallError{}},
      {R"({"id":9,"cmd":"a")", WireCallError{}},
      {R"([{"id":9,"cmd":"a"}])", WireCallError{}},
      {"{\"id\":9,\"cmd\":\"\xFF\"}", WireCallError{}},
  };
  for (const auto& c : cases) {
    auto read = read_wire_call(c.text);
    if (const auto* want = std::get_if<Want>(&c.want)) {
      const auto* call = std::get_if<WireCall>(&read);
      // Fatal on purpose: the lines below dereference the pointer, which is null when the reader
      // chose the other alternative.
      ASSERT_NE(call, nullptr) << c.text;
      EXPECT_EQ(call->id, want->id) << c.text;
      EXPECT_EQ(call->cmd, want->cmd) << c.text;
      EXPECT_EQ(call->args, want->args) << c.text;
      EXPECT_EQ(call->kind, want->kind) << c.text;
    } else {
      const auto* error = std::get_if<WireCallError>(&read);
      ASSERT_NE(error, nullptr) << c.text;
      // Compares the missing id too, so a refusal that wrongly names a call fails here.
      EXPECT_EQ(error->id, std::get<WireCallError>(c.want).id) << c.text;
    }
  }
}

TEST(BridgeWire, RawByteAnswersTravelAsBase64) {
  const struct {
    std::string bytes;
    // The single zero byte needs its explicit length, since a plain literal would end at it and
    // give an empty string. The last row covers padding and the `/` of the standard alphabet: four
    // bytes make one full group and one padded with `==`.
    const char* base64;
  } cases[] = {{"", ""}, {std::string("\0", 1), "AA=="}, {"ab", "YWI="}, {"abc", "YWJj"}, {"\xFF\x01\x80\x7F", "/wGAfw=="}};
  for (const auto& c : cases) {
    Json value = Json::binary(Json::binary_t::container_type(c.bytes.begin(), c.bytes.end()));
    Json reply = json::parse(wire_reply(7, true, value, "reply"));
    // Empty input must still produce a `bytes` member holding an empty string. A missing member
    // would read as null and not match.
    EXPECT_EQ(reply["bytes"], c.base64);
    EXPECT_FALSE(reply.contains("value"));
    EXPECT_EQ(decode_base64_strict(c.base64), c.bytes);
  }
  EXPECT_EQ(json::parse(wire_reply(7, false, Json("No."), "reply"))["value"], "No.");
}

TEST(BridgeWire, ReplyTextIsTheEnvelopeAroundTheValue) {
  const struct {
    std::int64_t id;
    bool ok;
    Json value;
    std::string kind;
    // Compared as text, so member order counts: `b` stays ahead of `a`, and an empty kind leaves
    // its member out. The invalid byte FF comes back as U+FFFD, the bytes EF BF BD.
    std::string text;
  } cases[] = {
      {7, true, Json{{"b", 1}, {"a", {true, nullptr}}}, "reply", R"({"kind":"reply","id":7,"ok":true,"value":{"b":1,"a":[true,null]}})"},
      {-3, false, Json("No."), "", R"({"id":-3,"ok":false,"value":"No."})"},
      {1, true, Json(std::string("a\xFF\"b")), "reply", "{\"kind\":\"reply\",\"id\":1,\"ok\":true,\"value\":\"a\xEF\xBF\xBD\\\"b\"}"},
      {2, true, Json::binary({0x61, 0x62}), "reply", R"({"kind":"reply","id":2,"ok":true,"bytes":"YWI="})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wire_reply(c.id, c.ok, c.value, c.kind), c.text) << c.text;
  }
}

TEST(BridgeWire, ReplyValueTextIsTheLibrarysText) {
  std::string controls;
  for (int c = 0; c < 0x20; ++c) controls += static_cast<char>(c);
  // Adds DEL, the quote and both slashes to the 32 control characters, so the string mixes
  // characters JSON must escape with ones it need not.
  controls += "\x7F\"\\/ end";
  const Json cases[] = {
      Json::object(),
      Json::array(),
      Json(""),
      Json(controls),
      Json("caf\xC3\xA9 \xF0\x9F\x98\x80 \"quoted\""),
      Json(std::string("bad \xC3 and \xFF\xFE tail\x01", 17)),
      Json{{"k\xC3\xA9y", 1}, {"a\"b\n", "x"}, {"bad\xFF", nullptr}},
      Json{std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(),
           std::numeric_limits<std::uint64_t>::max(), 0, -1},
      Json{1.5, -0.0, 0.1, 1e300, 2.0, std::numeric_limits<double>::quiet_NaN()},
      Json{{"messages", {{{"partition", 0}, {"value", {{"text", "{\"a\":1}"}, {"truncated", false}}}, {"headers", Json::array()}}}},
           {"raw", Json::binary({1, 2, 3})}},
  };
  for (const auto& value : cases) {
    const std::string reply = wire_reply(5, true, value);
    const std::string prefix = R"({"id":5,"ok":true,"value":)";
    ASSERT_EQ(reply.substr(0, prefix.size()), prefix);
    // What follows the prefix must be the value's own dump plus the brace that closes the
    // envelope.
    EXPECT_EQ(reply.substr(prefix.size()), dump_json(value) + "}") << dump_json(value);
  }
}

// A binary frame: the call's text after its 4-byte big-endian length, then the bytes as `body`.
std::string frame_of(std::string_view head, std::string_view bytes) {
  std::string out;
  const auto n = static_cast<std::uint32_t>(head.size());
  // Highest byte first: a head of 3 bytes gives 00 00 00 03.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((n >> shift) & 0xFF));
  out.append(head);
  out.append(bytes);
  return out;
}

struct Part {
  std::string key;
  std::vector<std::uint8_t> body;
};

}  // namespace

// The unnamed namespace is closed around this because a specialization must be declared in a
// namespace that encloses its template. `Part` stays visible here all the same.
template <>
struct codec::Record<Part> {
  static constexpr bool array_form = false;
  static constexpr std::string_view name = "Part";
  // `body` has to match the argument name under which the frame's bytes arrive. Being defaulted,
  // it may be absent, while `key` may not.
  static auto fields() { return std::make_tuple(required("key", &Part::key), defaulted("body", &Part::body)); }
};

namespace {

TEST(BridgeWire, BytesBesideACallReachTheCommandAsItsBody) {
  std::string every;
  for (int i = 0; i < 256; ++i) every.push_back(static_cast<char>(i));
  const std::string head = R"({"kind":"call","id":9,"cmd":"upload_part","args":{"key":"k"}})";
  // Covers no bytes, each byte value once, and 5 << 20 = 5242880 bytes.
  for (const std::string& bytes : {std::string(), every, std::string(5 << 20, '\x07')}) {
    auto read = read_wire_call_with_bytes(frame_of(head, bytes));
    auto* call = std::get_if<WireCall>(&read);
    ASSERT_NE(call, nullptr) << bytes.size();
    EXPECT_EQ(call->id, 9);
    EXPECT_EQ(call->cmd, "upload_part");
    EXPECT_EQ(call->kind, "call");
    const Part part = codec::read<Part>(*call->args);
    EXPECT_EQ(part.key, "k");
    EXPECT_EQ(std::string(part.body.begin(), part.body.end()), bytes);
  }
  // The same record still reads a list of numbers, as the text bridge sends it.
  EXPECT_EQ(codec::read<Part>(json::parse(R"({"key":"k","body":[0,255]})")).body, (std::vector<std::uint8_t>{0, 255}));
}

TEST(BridgeWire, RefusesBinaryFramesThatHoldNoCall) {
  const struct {
    const char* what;
    std::string frame;
    // Empty when no call could be read from the head. The second row claims 0x40 = 64 bytes with
    // two present. Arguments of `[1]` are an error here, though the text reader returns such a
    // call with empty `args`.
    std::optional<std::int64_t> id;  // the call the refusal can still answer
  } cases[] = {
      {"shorter than its length", std::string("\0\0", 2), std::nullopt},
      {"a length past the frame", std::string("\0\0\0\x40{}", 6), std::nullopt},
      {"a head that is no call", frame_of("[1]", "xyz"), std::nullopt},
      {"arguments that are no object", frame_of(R"({"kind":"call","id":3,"cmd":"c","args":[1]})", "xyz"), 3},
      {"a body in the arguments too", frame_of(R"({"kind":"call","id":4,"cmd":"c","args":{"body":[1]}})", "xyz"), 4},
  };
  for (const auto& c : cases) {
    auto read = read_wire_call_with_bytes(c.frame);
    auto* error = std::get_if<WireCallError>(&read);
    ASSERT_NE(error, nullptr) << c.what;
    EXPECT_EQ(error->id, c.id) << c.what;
  }
}

}  // namespace
}  // namespace calderix
