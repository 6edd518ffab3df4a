#include "core/json/json_reader.hpp"
#include "core/text/base64.hpp"
#include "shell/bridge_wire.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace calderix {
namespace {

TEST(BridgeWire, RepeatedArgumentKeyReachesTheArgumentReaders) {
  auto call = parse_wire_call(R"({"id":1,"cmd":"network_log","args":{"since":1,"since":2}})");
  ASSERT_TRUE(call.has_value());
  ASSERT_TRUE(call->args.has_value());
  // Both entries stay, in order, so the reader of `since` can refuse the repeat.
  ASSERT_EQ(call->args->size(), 2u);
  auto it = call->args->begin();
  EXPECT_EQ(it.key(), "since");
  EXPECT_EQ(*it, 1);
  ++it;
  EXPECT_EQ(it.key(), "since");
  EXPECT_EQ(*it, 2);
}

TEST(BridgeWire, RefusesMalformedAndTooDeepCalls) {
  const std::string deep = std::string(129, '[') + std::string(129, ']');
  for (const std::string& text : {std::string("{"), std::string(R"({"id":1})"), std::string(R"({"cmd":"x"})"),
                                 R"({"id":1,"cmd":"x","args":)" + deep + "}"}) {
    EXPECT_FALSE(parse_wire_call(text).has_value()) << text;
  }
}

TEST(BridgeWire, RawByteAnswersTravelAsBase64) {
  const struct {
    std::string bytes;
    const char* base64;
  } cases[] = {{"", ""}, {std::string("\0", 1), "AA=="}, {"ab", "YWI="}, {"abc", "YWJj"}, {"\xFF\x01\x80\x7F", "/wGAfw=="}};
  for (const auto& c : cases) {
    Json value = Json::binary(Json::binary_t::container_type(c.bytes.begin(), c.bytes.end()));
    Json reply = json::parse(wire_reply(7, true, value, "reply"));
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
    EXPECT_EQ(reply.substr(prefix.size()), dump_json(value) + "}") << dump_json(value);
  }
}

}  // namespace
}  // namespace calderix
