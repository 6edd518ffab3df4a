#include "shell/bridge_wire.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace calderix
