#include <gtest/gtest.h>

#include "activity/activity_entry.hpp"
#include "dispatch/command_context.hpp"
#include "core/json/json_reader.hpp"
#include "records/postgres_connect_request.hpp"
#include "records/s3_object_error.hpp"
#include "support/fake_shell.hpp"

namespace calderix {
namespace {

using testing::FakeShell;

struct ArgsTest : ::testing::Test {
  FakeShell shell;
  Runtime runtime{Runtime::Options{1, 1}};
  App app{runtime, shell};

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
  EXPECT_EQ(refusal("set_tunnel_max_sessions", Json{{"max", 70000}}, [](CommandContext& ctx) { ctx.arg<std::uint16_t>("max"); }),
            "invalid args `max` for command `set_tunnel_max_sessions`: invalid value: integer `70000`, expected u16");
}

TEST_F(ArgsTest, OptionalArgumentsAbsentOrNullAreNone) {
  for (Json args : {Json::object(), Json{{"since", nullptr}}, Json{{"other", 5}}}) {
    CommandCall call{.name = "network_log", .args = args};
    CommandContext ctx(app, call);
    EXPECT_EQ(ctx.optional_arg<std::uint64_t>("since"), std::nullopt) << args.dump();
  }
  CommandCall call{.name = "network_log", .args = Json{{"since", 7}, {"extra", "ignored"}}};
  CommandContext ctx(app, call);
  EXPECT_EQ(ctx.optional_arg<std::uint64_t>("since"), 7u);
}

TEST_F(ArgsTest, MissingTypedAndBytesRefusals) {
  EXPECT_EQ(refusal("valkey_live_stop", Json::object(), [](CommandContext& ctx) { ctx.arg<std::string>("liveId"); }),
            "command valkey_live_stop missing required key liveId");
  EXPECT_EQ(refusal("valkey_live_stop", Json{{"liveId", nullptr}}, [](CommandContext& ctx) { ctx.arg<std::string>("liveId"); }),
            "invalid args `liveId` for command `valkey_live_stop`: invalid type: null, expected a string");
  EXPECT_EQ(refusal("set_menu_bar", Json{{"show", "yes"}}, [](CommandContext& ctx) { ctx.arg<bool>("show"); }),
            "invalid args `show` for command `set_menu_bar`: invalid type: string \"yes\", expected a boolean");
  EXPECT_EQ(refusal("remove_legacy_s3_accounts", Json{{"recordIds", {"a", 2}}},
                    [](CommandContext& ctx) { ctx.arg<std::vector<std::string>>("recordIds"); }),
            "invalid args `recordIds` for command `remove_legacy_s3_accounts`: invalid type: integer `2`, expected a string");
  EXPECT_EQ(refusal("network_log_entry", std::nullopt, [](CommandContext& ctx) { ctx.arg<std::uint64_t>("id"); }),
            "command network_log_entry expected a value for key id but the IPC call used a bytes payload");
  // A command that reads nothing runs with a byte payload too.
  EXPECT_EQ(refusal("network_log_clear", std::nullopt, [](CommandContext&) {}), "accepted");
}

TEST_F(ArgsTest, RepeatedKeysAreRefused) {
  // The hosts read the page's text with the strict reader, which keeps repeated keys.
  Json args = json::parse(R"({"filters":{"bucket":"a","bucket":"b"},"limit":1,"limit":2,"ok":{"a":{"b":1},"b":{"b":2}}})");
  CommandCall call{.name = "query_activity_log", .args = args};
  CommandContext ctx(app, call);
  auto message = [&](auto read) {
    try {
      read();
    } catch (const ArgumentError& e) {
      return std::string(e.what());
    }
    return std::string("accepted");
  };
  EXPECT_EQ(message([&] { ctx.arg<ActivityLogFilters>("filters"); }),
            "invalid args `filters` for command `query_activity_log`: duplicate field `bucket`");
  EXPECT_EQ(message([&] { ctx.arg<std::int64_t>("limit"); }),
            "invalid args `limit` for command `query_activity_log`: duplicate field `limit`");
  EXPECT_EQ(message([&] { ctx.arg<Json>("ok"); }), "accepted");
}

TEST_F(ArgsTest, ConnectRequest) {
  const Json base = {{"targetKey", "db-1"}, {"mode", "read"}, {"profile", "dev"}, {"region", "eu-west-1"},
                     {"host", "db.internal"}, {"port", 5432}, {"database", "app"}, {"user", "alice"}};
  auto read = [&](Json request) -> std::string {
    CommandCall call{.name = "rds_connect", .args = Json{{"request", std::move(request)}}};
    CommandContext ctx(app, call);
    try {
      auto r = ctx.arg<postgres::ConnectRequest>("request");
      return fmt::format("{} {} {} {}", r.target_key, r.port, r.local_port, r.tunnel_id.value_or("none"));
    } catch (const ArgumentError& e) {
      return e.what();
    }
  };
  auto with = [&](Json extra) {
    Json r = base;
    r.update(extra);
    return r;
  };
  auto without = [&](const char* key) {
    Json r = base;
    r.erase(key);
    return r;
  };
  const std::string prefix = "invalid args `request` for command `rds_connect`: ";
  struct Case {
    Json request;
    std::string result;
  } cases[] = {
      {base, "db-1 5432 0 none"},
      {with({{"localPort", 15432}, {"tunnelId", "t-1"}}), "db-1 5432 15432 t-1"},
      {with({{"tunnelId", nullptr}}), "db-1 5432 0 none"},
      {with({{"password", "x"}}),
       prefix + "unknown field `password`, expected one of `targetKey`, `mode`, `profile`, `region`, `host`, "
                "`port`, `localPort`, `tunnelId`, `database`, `user`"},
      {with({{"port", 70000}}), prefix + "invalid value: integer `70000`, expected u16"},
      {with({{"port", -1}}), prefix + "invalid value: integer `-1`, expected u16"},
      {with({{"port", 5432.5}}), prefix + "invalid type: floating point `5432.5`, expected u16"},
      {with({{"mode", "READ"}}), prefix + "unknown variant `READ`, expected `read` or `write`"},
      {without("user"), prefix + "missing field `user`"},
      {Json::array(), prefix + "invalid type: sequence, expected struct ConnectRequest"},
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.request), c.result) << c.request.dump();
  Json twice = json::parse(R"({"request":{"targetKey":"a","targetKey":"b"}})");
  CommandCall call{.name = "rds_connect", .args = twice};
  CommandContext ctx(app, call);
  EXPECT_THROW(
      {
        try {
          ctx.arg<postgres::ConnectRequest>("request");
        } catch (const ArgumentError& e) {
          EXPECT_EQ(std::string(e.what()), prefix + "duplicate field `targetKey`");
          throw;
        }
      },
      ArgumentError);
}

TEST(S3ObjectErrorText, Sentences) {
  EXPECT_EQ(s3_object_error_text(ObjectChanged{}), "The S3 object changed since it was read.");
  EXPECT_EQ(s3_object_error_text(ObjectMissing{}), "The encrypted file does not exist in S3.");
  EXPECT_EQ(s3_object_error_text(ObjectChanged{}).size(), 40u);
  EXPECT_EQ(s3_object_error_text(ObjectMissing{}).size(), 40u);
  EXPECT_EQ(s3_object_error_text(OtherFailure{"Access denied."}), "Access denied.");
  EXPECT_EQ(s3_object_error_text(OtherFailure{""}), "");
}

}  // namespace
}  // namespace calderix
