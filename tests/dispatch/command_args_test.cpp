/*
 * Checks how a command's JSON arguments become a typed struct and which sentence the page gets
 * when they do not fit. Small structs are declared first, then each is tied to its JSON keys by a
 * record. The fixture builds a CommandCall, hands it to read_arguments and returns either the
 * struct or the text of the ArgumentError. The sentences are compared in full, so a change of
 * wording in the reader fails here. The last test covers the texts for failed S3 object requests.
 */
#include <gtest/gtest.h>

#include "activity/activity_entry.hpp"
#include "dispatch/command_args.hpp"
#include "dispatch/no_args.hpp"
#include "core/json/json_reader.hpp"
#include "records/postgres_connect_request.hpp"
#include "records/s3_object_error.hpp"
#include "support/fake_shell.hpp"

namespace calderix::dispatch {
namespace {

// Arguments records of one or two fields, as the commands of the table declare them.
struct SinceArgs {
  std::uint64_t since = 0;
};
struct OptionalSince {
  std::optional<std::uint64_t> since;
};
// The narrow type sets the accepted range: up to 65535, checked below with 70000.
struct MaxArgs {
  std::uint16_t max = 0;
};
struct LiveIdArgs {
  std::string live_id;
};
struct ShowArgs {
  bool show = false;
};
struct RecordIdsArgs {
  std::vector<std::string> record_ids;
};
struct IdArgs {
  std::uint64_t id = 0;
};
struct FiltersArgs {
  activity::ActivityLogFilters filters;
};
struct LimitArgs {
  std::int64_t limit = 0;
};
// A Json field takes the value as it stands, so nothing inside it is checked against a type.
struct AnyArgs {
  Json ok;
};
struct RequestArgs {
  postgres::ConnectRequest request;
};
// Two required keys, read in declared order: the first refusal wins.
struct LevelMessageArgs {
  std::string level;
  std::string message;
};
// The member starts at 0 while its record defaults to 3, so a test can tell that the default was
// really applied.
struct DefaultedArgs {
  std::uint32_t count = 0;
};

}  // namespace
}  // namespace calderix::dispatch

// These stand outside the namespace and so use full names. Each record ties a JSON key to a
// member, and the two may differ: liveId fills live_id.
CALDERIX_RECORD(calderix::dispatch::SinceArgs, "SinceArgs", false, required("since", &A::since));
CALDERIX_RECORD(calderix::dispatch::OptionalSince, "OptionalSince", false, optional("since", &A::since));
CALDERIX_RECORD(calderix::dispatch::MaxArgs, "MaxArgs", false, required("max", &A::max));
CALDERIX_RECORD(calderix::dispatch::LiveIdArgs, "LiveIdArgs", false, required("liveId", &A::live_id));
CALDERIX_RECORD(calderix::dispatch::ShowArgs, "ShowArgs", false, required("show", &A::show));
CALDERIX_RECORD(calderix::dispatch::RecordIdsArgs, "RecordIdsArgs", false, required("recordIds", &A::record_ids));
CALDERIX_RECORD(calderix::dispatch::IdArgs, "IdArgs", false, required("id", &A::id));
CALDERIX_RECORD(calderix::dispatch::FiltersArgs, "FiltersArgs", false, required("filters", &A::filters));
CALDERIX_RECORD(calderix::dispatch::LimitArgs, "LimitArgs", false, required("limit", &A::limit));
CALDERIX_RECORD(calderix::dispatch::AnyArgs, "AnyArgs", false, required("ok", &A::ok));
CALDERIX_RECORD(calderix::dispatch::RequestArgs, "RequestArgs", false, required("request", &A::request));
// The order here is the order of reading, and so decides which key is named when both are wrong.
CALDERIX_RECORD(calderix::dispatch::LevelMessageArgs, "LevelMessageArgs", false,
                required("level", &A::level), required("message", &A::message));
CALDERIX_RECORD(calderix::dispatch::DefaultedArgs, "DefaultedArgs", false, defaulted("count", &A::count, 3u));

namespace calderix::dispatch {
namespace {

struct ArgsTest : ::testing::Test {
  // The refusal of reading Args from a call, or "accepted".
  // args: the arguments object, or none for a raw byte payload.
  template <class Args>
  static std::string refusal(std::string command, const Json* args) {
    // A call without arguments stands for a raw byte payload, which is different from an empty
    // object: the object has missing keys, the payload has no keys to look for.
    CommandCall call;
    call.name = std::move(command);
    if (args) {
      call.args = *args;
    } else {
      call.args.reset();
    }
    // Only ArgumentError becomes text. Any other exception leaves the function and fails the test.
    try {
      read_arguments<Args>(call);
    } catch (const ArgumentError& e) {
      return e.what();
    }
    return "accepted";
  }
  // For tests that pass a Json value. A literal nullptr still picks the pointer version, because a
  // pointer conversion ranks above building a Json, so it means a byte payload and not JSON null.
  template <class Args>
  static std::string refusal(std::string command, const Json& args) {
    return refusal<Args>(std::move(command), &args);
  }
  // Returns the struct itself for checks on values. A refusal is thrown on to the caller, as the
  // ConnectRequest test needs.
  template <class Args>
  static Args read(std::string command, Json args) {
    CommandCall call{.name = std::move(command), .args = std::move(args)};
    return read_arguments<Args>(call);
  }
};

TEST_F(ArgsTest, UnsignedIntegers) {
  // A number of the right kind but out of range is an "invalid value", and anything else is an
  // "invalid type". 1.0 is whole yet refused as floating point, while 18446744073709551615, the
  // largest 64-bit value, is accepted.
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
    EXPECT_EQ(refusal<SinceArgs>("network_log", Json{{"since", c.since}}), c.result) << c.since.dump();
  }
  // The range follows the field's type: 70000 would fit the 64-bit field above but exceeds 65535.
  EXPECT_EQ(refusal<MaxArgs>("set_tunnel_max_sessions", Json{{"max", 70000}}),
            "invalid args `max` for command `set_tunnel_max_sessions`: invalid value: integer `70000`, expected u16");
}

TEST_F(ArgsTest, OptionalArgumentsAbsentOrNullAreNone) {
  // An absent key, an explicit null and an object with only other keys all read as no value. For a
  // required key the first and the second are refusals, as the next test shows.
  for (Json args : {Json::object(), Json{{"since", nullptr}}, Json{{"other", 5}}}) {
    EXPECT_EQ(read<OptionalSince>("network_log", args).since, std::nullopt) << args.dump();
  }
  EXPECT_EQ(read<OptionalSince>("network_log", Json{{"since", 7}, {"extra", "ignored"}}).since, 7u);
  // A defaulted field takes its value when absent.
  EXPECT_EQ(read<DefaultedArgs>("any_command", Json::object()).count, 3u);
  // A given value takes the place of the default 3.
  EXPECT_EQ(read<DefaultedArgs>("any_command", Json{{"count", 9}}).count, 9u);
}

TEST_F(ArgsTest, MissingTypedAndBytesRefusals) {
  EXPECT_EQ(refusal<LiveIdArgs>("valkey_live_stop", Json::object()), "command valkey_live_stop missing required key liveId");
  // The key is there, so null is refused as a wrong type and not reported as missing.
  EXPECT_EQ(refusal<LiveIdArgs>("valkey_live_stop", Json{{"liveId", nullptr}}),
            "invalid args `liveId` for command `valkey_live_stop`: invalid type: null, expected a string");
  EXPECT_EQ(refusal<ShowArgs>("set_menu_bar", Json{{"show", "yes"}}),
            "invalid args `show` for command `set_menu_bar`: invalid type: string \"yes\", expected a boolean");
  // The first element is fine and the second is not; the refusal names the argument as a whole,
  // without the position in the list.
  EXPECT_EQ(refusal<RecordIdsArgs>("remove_legacy_s3_accounts", Json{{"recordIds", {"a", 2}}}),
            "invalid args `recordIds` for command `remove_legacy_s3_accounts`: invalid type: integer `2`, expected a string");
  EXPECT_EQ(refusal<IdArgs>("network_log_entry", nullptr),
            "command network_log_entry expected a value for key id but the IPC call used a bytes payload");
  // A command that reads nothing runs with a byte payload too.
  EXPECT_EQ(refusal<NoArgs>("network_log_clear", nullptr), "accepted");
  // Fields are read in declared order: the first one that fails is the one named.
  EXPECT_EQ(refusal<LevelMessageArgs>("log_client_event", Json{{"message", 5}}),
            "command log_client_event missing required key level");
  // Now level can be read, so reading goes on to message and names that one instead.
  EXPECT_EQ(refusal<LevelMessageArgs>("log_client_event", Json{{"message", 5}, {"level", "warn"}}),
            "invalid args `message` for command `log_client_event`: invalid type: integer `5`, expected a string");
}

TEST_F(ArgsTest, RepeatedKeysAreRefused) {
  // The hosts read the page's text with the strict reader, which keeps repeated keys.
  Json args = json::parse(R"({"filters":{"bucket":"a","bucket":"b"},"limit":1,"limit":2,"ok":{"a":{"b":1},"b":{"b":2}}})");
  // limit is repeated in the same object, yet only the repeat inside filters is reported, because
  // this record does not read limit.
  EXPECT_EQ(refusal<FiltersArgs>("query_activity_log", args),
            "invalid args `filters` for command `query_activity_log`: duplicate field `bucket`");
  EXPECT_EQ(refusal<LimitArgs>("query_activity_log", args),
            "invalid args `limit` for command `query_activity_log`: duplicate field `limit`");
  // Repeats elsewhere in the call do not matter to a record that reads only ok. Inside ok the name
  // b occurs at different depths, which is no repeat.
  EXPECT_EQ(refusal<AnyArgs>("query_activity_log", args), "accepted");
}

// Here the argument is itself a record. Its refusals begin with the outer key, request, and then
// name the inner field or value.
TEST_F(ArgsTest, ConnectRequest) {
  const Json base = {{"targetKey", "db-1"}, {"mode", "read"}, {"profile", "dev"}, {"region", "eu-west-1"},
                     {"host", "db.internal"}, {"port", 5432}, {"database", "app"}, {"user", "alice"}};
  // Turns either outcome into one string, so that accepted and refused requests share a table. The
  // base request gives "db-1 5432 0 none": without localPort the port is 0, and without tunnelId
  // there is no value.
  auto read_request = [&](Json request) -> std::string {
    try {
      auto r = read<RequestArgs>("rds_connect", Json{{"request", std::move(request)}}).request;
      return fmt::format("{} {} {} {}", r.target_key, r.port, r.local_port, r.tunnel_id.value_or("none"));
    } catch (const ArgumentError& e) {
      return e.what();
    }
  };
  // Works on a copy, so the rows do not affect each other. Keys already in the base are replaced
  // and new ones are added, which lets a row change port or add password.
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
  // This record refuses a key it does not know, while OptionalSince above ignores extra ones. The
  // refusal lists the fields in declared order, the optional ones included, and the mode must
  // match in case.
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
  for (const auto& c : cases) EXPECT_EQ(read_request(c.request), c.result) << c.request.dump();
  // The request also lacks its other required fields, but the repeat is what gets reported. It is
  // parsed from text because the strict reader keeps both keys.
  EXPECT_EQ(refusal<RequestArgs>("rds_connect", json::parse(R"({"request":{"targetKey":"a","targetKey":"b"}})")),
            prefix + "duplicate field `targetKey`");
}

TEST(S3ObjectErrorText, Sentences) {
  EXPECT_EQ(s3_object_error_text(ObjectChanged{}), "The S3 object changed since it was read.");
  EXPECT_EQ(s3_object_error_text(ObjectMissing{}), "The encrypted file does not exist in S3.");
  // Both fixed sentences have the same length, so their length alone cannot tell them apart.
  EXPECT_EQ(s3_object_error_text(ObjectChanged{}).size(), 40u);
  EXPECT_EQ(s3_object_error_text(ObjectMissing{}).size(), 40u);
  // For other failures the text carried in the error is passed on unchanged.
  EXPECT_EQ(s3_object_error_text(OtherFailure{"Access denied."}), "Access denied.");
  EXPECT_EQ(s3_object_error_text(OtherFailure{""}), "");
}

}  // namespace
}  // namespace calderix::dispatch
