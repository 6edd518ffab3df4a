// A read or tail request the readers refuse is refused as the dispatcher refuses any argument of
// the wrong form, before the tunnel is looked up.
#include <gtest/gtest.h>

#include "core/json/json.hpp"
#include "support/command_harness.hpp"
#include "support/temp_home.hpp"

namespace calderix::kafka {
namespace {

TEST(KafkaReadRequest, RefusedInTheDispatchersFormBeforeTheTunnelIsLookedUp) {
  // Locals are destroyed in reverse order, so the temporary home outlives the harness.
  testing::TempHome home;
  testing::CommandHarness commands;
  const Json good{{"topic", "orders"}, {"start", Json{{"kind", "latest"}}}, {"limit", 10}, {"previewBytes", 0},
                  {"isolation", "readUncommitted"}};
  // Copies the valid request and changes one field, so the refusal has a single cause. A discarded
  // value removes the key, which makes the field missing rather than null.
  auto with = [&](const char* key, Json value) {
    Json r = good;
    if (value.is_discarded()) r.erase(key);
    else r[key] = std::move(value);
    return r;
  };
  struct Case {
    std::string command;
    Json request;
    // Only the end of the expected message; the loop adds the part that names the argument and the
    // command.
    std::string reason;
  };
  const Json gone = Json::value_t::discarded;
  // Variant names are matched by exact case: `ReadUncommitted` differs from the accepted name only
  // in its first letter. The array and the plain string replace the whole request, so they are
  // refused for their type.
  const Case cases[] = {
      {"kafka_read_messages", with("isolation", "ReadUncommitted"),
       "unknown variant `ReadUncommitted`, expected `readUncommitted` or `readCommitted`"},
      {"kafka_read_messages", with("start", gone), "missing field `start`"},
      {"kafka_read_messages", with("start", Json{{"kind", "newest"}}),
       "unknown variant `newest`, expected one of `latest`, `earliest`, `offset`, `timestamp`"},
      {"kafka_read_messages", with("filter", Json{{"text", "a"}, {"scope", "body"}, {"caseSensitive", false}}),
       "unknown variant `body`, expected one of `any`, `key`, `value`, `headers`"},
      {"kafka_read_messages", Json::array(), "invalid type: sequence, expected struct KafkaReadRequest"},
      {"kafka_tail_start", with("isolation", "committed"),
       "unknown variant `committed`, expected `readUncommitted` or `readCommitted`"},
      {"kafka_tail_start", with("topic", gone), "missing field `topic`"},
      {"kafka_tail_start", "orders", "invalid type: string \"orders\", expected struct KafkaReadRequest"},
  };
  for (const auto& c : cases) {
    // The id belongs to no tunnel, so a lookup made first would fail with another message and
    // break this comparison.
    EXPECT_EQ(commands.refused(c.command, {{"tunnelId", "no-such-tunnel"}, {"request", c.request}}),
              "invalid args `request` for command `" + c.command + "`: " + c.reason)
        << c.request.dump();
  }
  // A request of the right form reaches the tunnel lookup.
  const std::string unknown = commands.refused("kafka_read_messages", {{"tunnelId", "no-such-tunnel"}, {"request", good}});
  // Only the absence of the argument error is checked, so this test does not depend on the wording
  // of the tunnel error.
  EXPECT_EQ(unknown.find("invalid args"), std::string::npos) << unknown;
}

}  // namespace
}  // namespace calderix::kafka
