/*
 * Checks how command arguments are read out of a JSON object into typed values, and pins the exact
 * sentence for each kind of bad input. The fixture's helper builds a CommandCall, wraps it in a
 * CommandContext, runs one read and turns an ArgumentError into its text. The last two tests start
 * from raw text and parse_command_args, because a repeated key or too deep a nesting has to be
 * noticed while the text is parsed.
 */
#include <gtest/gtest.h>

#include "command_context.hpp"
#include "support/fake_shell.hpp"

namespace calderix {
namespace {

using testing::FakeShell;

struct ArgsTest : ::testing::Test {
  FakeShell shell;
  Runtime runtime{Runtime::Options{1, 1}};
  App app{runtime, shell};

  // Answers the error's text, or "accepted" when the read throws nothing. Passing std::nullopt as
  // args stands for a call whose payload was bytes. Other exception types are not caught, so they
  // fail the test.
  template <class F>
  std::string refusal(std::string command, std::optional<Json> args, F read) {
    CommandCall call;
    call.name = std::move(command);
    call.args = std::move(args);
    CommandContext ctx(app, call);
    try {
      read(ctx);
    } catch (const ArgumentError& e) {
      return e.what();
    }
    return "accepted";
  }
};

TEST_F(ArgsTest, UnsignedIntegers) {
  // Holding the value as Json keeps each row's own JSON type: 1.0 stays a float and is refused
  // although it is whole. 18446744073709551615 is the largest number 64 unsigned bits hold, so it
  // marks the accepted upper edge.
  struct Case {
    Json since;
    std::string result;
  } cases[] = {
      {0, "accepted"},
      {std::uint64_t{18446744073709551615u}, "accepted"},
      {-1, "invalid args `since` for command `network_log`: invalid value: integer `-1`, expected u64"},
      {1.5, "invalid args `since` for command `network_log`: invalid type: floating point `1.5`, expected u64"},
      {1.0, "invalid args `since` for command `network_log`: invalid type: floating point `1.0`, expected u64"},
      {"1", "invalid args `since` for command `network_log`: invalid type: string \"1\", expected u64"},
      {true, "invalid args `since` for command `network_log`: invalid type: boolean `true`, expected u64"},
      {Json::array(), "invalid args `since` for command `network_log`: invalid type: sequence, expected u64"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(refusal("network_log", Json{{"since", c.since}}, [](CommandContext& ctx) { ctx.arg<std::uint64_t>("since"); }),
              c.result)
        << c.since.dump();
  }
  // The range follows the requested type: 70000 is above 65535, and it is refused rather than
  // wrapped to 4464.
  EXPECT_EQ(refusal("set_tunnel_max_sessions", Json{{"max", 70000}}, [](CommandContext& ctx) { ctx.arg<std::uint16_t>("max"); }),
            "invalid args `max` for command `set_tunnel_max_sessions`: invalid value: integer `70000`, expected u16");
}

TEST_F(ArgsTest, OptionalArgumentsAbsentOrNullAreNone) {
  for (Json args : {Json::object(), Json{{"since", nullptr}}, Json{{"other", 5}}}) {
    CommandCall call{.name = "network_log", .args = args};
    CommandContext ctx(app, call);
    EXPECT_EQ(ctx.optional_arg<std::uint64_t>("since"), std::nullopt) << args.dump();
  }
  // A key that nobody asks for is ignored, not refused.
  CommandCall call{.name = "network_log", .args = Json{{"since", 7}, {"extra", "ignored"}}};
  CommandContext ctx(app, call);
  EXPECT_EQ(ctx.optional_arg<std::uint64_t>("since"), 7u);
}

TEST_F(ArgsTest, MissingTypedAndBytesRefusals) {
  EXPECT_EQ(refusal("valkey_live_stop", Json::object(), [](CommandContext& ctx) { ctx.arg<std::string>("liveId"); }),
            "command valkey_live_stop missing required key liveId");
  // For a required argument null is not the same as absent: the key is there, so the sentence is
  // about the type.
  EXPECT_EQ(refusal("valkey_live_stop", Json{{"liveId", nullptr}}, [](CommandContext& ctx) { ctx.arg<std::string>("liveId"); }),
            "invalid args `liveId` for command `valkey_live_stop`: invalid type: null, expected a string");
  EXPECT_EQ(refusal("set_menu_bar", Json{{"show", "yes"}}, [](CommandContext& ctx) { ctx.arg<bool>("show"); }),
            "invalid args `show` for command `set_menu_bar`: invalid type: string \"yes\", expected a boolean");
  // The refusal carries the key of the whole array but describes the element that failed, here the
  // integer 2.
  EXPECT_EQ(refusal("remove_legacy_s3_accounts", Json{{"recordIds", {"a", 2}}},
                    [](CommandContext& ctx) { ctx.arg<std::vector<std::string>>("recordIds"); }),
            "invalid args `recordIds` for command `remove_legacy_s3_accounts`: invalid type: integer `2`, expected a string");
  EXPECT_EQ(refusal("network_log_entry", std::nullopt, [](CommandContext& ctx) { ctx.arg<std::uint64_t>("id"); }),
            "command network_log_entry expected a value for key id but the IPC call used a bytes payload");
  // A command that reads nothing runs with a byte payload too.
  EXPECT_EQ(refusal("network_log_clear", std::nullopt, [](CommandContext&) {}), "accepted");
}

TEST_F(ArgsTest, RepeatedKeysFoundInTheTextAreRefused) {
  // A repeat inside a value counts against the top-level key that holds it, so filters is refused
  // for its inner bucket. Under ok the two b keys sit in different objects and are no repeat.
  auto parsed = parse_command_args(R"({"filters":{"bucket":"a","bucket":"b"},"limit":1,"limit":2,"ok":{"a":{"b":1},"b":{"b":2}}})");
  ASSERT_TRUE(parsed.args);
  // The faults travel beside the parsed arguments, and a read of the affected key raises them.
  CommandCall call{.name = "query_activity_log", .args = parsed.args, .arg_faults = parsed.faults};
  CommandContext ctx(app, call);
  auto message = [&](auto read) {
    try {
      read();
    } catch (const ArgumentError& e) {
      return std::string(e.what());
    }
    return std::string("accepted");
  };
  EXPECT_EQ(message([&] { ctx.arg<Json>("filters"); }),
            "invalid args `filters` for command `query_activity_log`: duplicate field `bucket`");
  EXPECT_EQ(message([&] { ctx.arg<std::int64_t>("limit"); }),
            "invalid args `limit` for command `query_activity_log`: duplicate field `limit`");
  EXPECT_EQ(message([&] { ctx.arg<Json>("ok"); }), "accepted");
}

TEST_F(ArgsTest, ArgumentTextDeeperThan128IsRefused) {
  // The arguments object is the first level.
  std::string deep = R"({"a":)" + std::string(127, '[') + std::string(127, ']') + "}";
  // 127 arrays inside the object make 128 levels, which still parse; one more array makes 129.
  EXPECT_TRUE(parse_command_args(deep).args);
  std::string deeper = R"({"a":)" + std::string(128, '[') + std::string(128, ']') + "}";
  EXPECT_THROW(parse_command_args(deeper), args::Refusal);
  // Text that breaks off, here without its closing brace, gives the same exception type as text
  // nested too deep.
  EXPECT_THROW(parse_command_args("{\"a\":1"), args::Refusal);
}

}  // namespace
}  // namespace calderix
