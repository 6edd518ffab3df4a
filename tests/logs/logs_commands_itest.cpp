// The CloudWatch Logs commands from the dispatcher to the fake endpoint's Logs world
// (tests/fakes/aws/services/logs.mjs) and back.
#include <gtest/gtest.h>

#include <optional>

#include "support/aws_profiles.hpp"
#include "support/command_harness.hpp"
#include "support/fake_aws_suite.hpp"
#include "support/temp_home.hpp"

using namespace calderix;
using namespace calderix::testing;

namespace {

// Runs the Logs commands by name through a command harness and checks both sides of each call: the
// answer or refusal sentence the caller gets, and the parameters the fake endpoint recorded. SetUp
// writes three AWS profiles that point at the fake and then builds the harness, and TearDown
// undoes this in reverse. Tests build their arguments by laying a few fields over a shared base,
// run a command, then read the last recorded request. Where the fake's usual data does not produce
// a case, a test loads a fixture or queues a failure first.
class LogsCommands : public calderix::testing::FakeAwsSuite<LogsCommands> {
 protected:

  // The base SetUp may skip the test, and a skip there returns from that function alone, so
  // IsSkipped is asked before the fake is used. The three profiles differ by one trait each: test
  // is complete, noregion has the same key but no region, and denied has a region but its own
  // access key.
  void SetUp() override {
    FakeAwsSuite::SetUp();
    if (IsSkipped()) return;
    const std::string key = std::string("aws_access_key_id = AKIDEXAMPLE\naws_secret_access_key = ") + FakeAws::kSecretKey + "\n";
    use_aws_profiles(home,
                     "[profile test]\nregion = eu-west-1\n[profile denied]\nregion = eu-west-1\n[profile noregion]\n",
                     "[test]\n" + key + "[noregion]\n" + key +
                         "[denied]\naws_access_key_id = AKIDDENIEDLOGS\naws_secret_access_key = fake-secret-key\n",
                     fake().url());
    // Built after the profiles are written, so the backend starts with them in place. The optional
    // is what lets construction wait until this point.
    commands.emplace(BackendOptions{.runtime = {2, 2}, .open_activity_log = false, .install_panic_hook = false},
                     std::chrono::seconds(30));
  }
  // googletest calls this after a skipped SetUp too, when the optional is still empty and reset
  // does nothing. The harness goes first, so no backend is running when its profiles are
  // forgotten.
  void TearDown() override {
    commands.reset();
    forget_aws_profiles();
  }

  Json ok(const std::string& name, Json args) { return commands->ok(name, std::move(args)); }
  std::string refused(const std::string& name, Json args) { return commands->refused(name, std::move(args)); }
  Json requests() { return fake().requests(); }
  // Answers null when nothing was recorded, because back() on an empty array is undefined. A
  // comparison with the expected parameters then fails normally.
  Json last_params() {
    Json r = requests();
    return r.empty() ? Json(nullptr) : r.back()["params"];
  }

  // Takes base by value, so the shared arguments stay unchanged. A key in extra replaces the same
  // key in base: with(at, {{"profile", ""}}) gives an empty profile, not " test ". The merge is
  // one level deep.
  static Json with(Json base, const Json& extra) {
    for (auto& [k, v] : extra.items()) base[k] = v;
    return base;
  }

  // Declared before the harness and so destroyed after it, which keeps the home directory there
  // while the backend shuts down.
  TempHome home;
  std::optional<CommandHarness> commands;
  // The blanks around test and the empty region are deliberate input: a call built on this
  // succeeds only if the profile name is trimmed and the region falls back to the profile's own.
  const Json at = {{"profile", " test "}, {"region", ""}};
};

}  // namespace

TEST_F(LogsCommands, ListsGroupsByPrefixAndPattern) {
  Json page = ok("list_log_groups", with(at, {{"prefix", "  /aws/lambda/ "}}));
  ASSERT_EQ(page["groups"].size(), 2u);
  EXPECT_EQ(page["groups"][0]["name"], "/aws/lambda/orders-api");
  EXPECT_EQ(page["groups"][0]["arn"], "arn:aws:logs:eu-west-1:123456789012:log-group:/aws/lambda/orders-api");
  EXPECT_EQ(page["groups"][1]["retentionDays"], nullptr);
  EXPECT_EQ(page["nextToken"], nullptr);
  EXPECT_FALSE(page["partialFields"].get<bool>());
  EXPECT_EQ(page["region"], "eu-west-1");  // the profile's region, asked for with none
  // Comparing the dumped text checks the whole object, key order included, so an extra or moved
  // parameter fails. The blanks around the prefix must be gone here.
  EXPECT_EQ(last_params().dump(), R"({"limit":50,"logGroupNamePrefix":"/aws/lambda/"})");

  // A prefix of blanks counts as no prefix. Otherwise this call would be refused for giving both a
  // prefix and a pattern.
  page = ok("list_log_groups", with(at, {{"prefix", "  "}, {"pattern", "web"}}));
  EXPECT_TRUE(page["partialFields"].get<bool>());
  EXPECT_EQ(page["groups"][0]["name"], "/ecs/web");
  EXPECT_EQ(page["groups"][0]["creationTime"], nullptr);  // a pattern search returns few fields
  EXPECT_EQ(last_params().dump(), R"({"limit":50,"logGroupNamePattern":"web"})");

  page = ok("list_log_groups", with(at, {{"prefix", nullptr}}));
  EXPECT_EQ(page["groups"].size(), 5u);
  // The creation time is copied from the answer into the expected text, so its place in the object
  // is checked but its value is not. The other fields are compared exactly.
  EXPECT_EQ(page["groups"][3].dump(),
            R"({"name":"app-audit","arn":"arn:aws:logs:eu-west-1:123456789012:log-group:app-audit","creationTime":)" +
                page["groups"][3]["creationTime"].dump() +
                R"(,"storedBytes":4096,"retentionDays":14,"logGroupClass":"INFREQUENT_ACCESS","kmsKeyId":null})");
}

TEST_F(LogsCommands, GroupPagesCarryTheServiceToken) {
  // Two pages with awkward entries. Of the three groups on the first page, the one without a name
  // is dropped, leaving a and b. The ending :*:* is cut from the ARN, so arn:x:a:*:* becomes
  // arn:x:a, and a class the code has no name for passes through as it is.
  fake().fixture("logs", "DescribeLogGroups",
                {{"pages",
                  Json::array({{{"logGroups", Json::array({{{"logGroupName", "a"}, {"arn", "arn:x:a:*:*"}},
                                                          {{"arn", "arn:nameless"}},
                                                          {{"logGroupName", "b"}, {"logGroupClass", "SOMETHING_NEW"}}})}},
                               {{"logGroups", Json::array({{{"logGroupName", "c"}}})}}})},
                 {"tokenParam", "nextToken"},
                 {"tokenField", "nextToken"}});
  Json first = ok("list_log_groups", at);
  ASSERT_EQ(first["groups"].size(), 2u);
  EXPECT_EQ(first["groups"][0]["arn"], "arn:x:a");
  EXPECT_EQ(first["groups"][1]["logGroupClass"], "SOMETHING_NEW");
  ASSERT_TRUE(first["nextToken"].is_string());
  // The token goes back exactly as it was received, and the second page, being the last, answers
  // null for its own token.
  Json second = ok("list_log_groups", with(at, {{"nextToken", first["nextToken"]}}));
  EXPECT_EQ(second["groups"][0]["name"], "c");
  EXPECT_EQ(second["nextToken"], nullptr);
  EXPECT_EQ(last_params()["nextToken"], first["nextToken"]);
}

TEST_F(LogsCommands, EachCommandChecksInOrderBeforeAnyRequest) {
  struct Case {
    std::string command;
    Json args;
    std::string want;
  };
  const std::string name_rule = "Log group names contain only letters, digits and . _ - / #.";
  // Rows with two faults fix the order of the checks. The first row has both a prefix and a
  // pattern as well as a bad token, and the prefix and pattern sentence must win. A bad token
  // together with an empty profile reports the token, so arguments are checked before the profile.
  // The strings of 513 characters are one over the longest accepted name.
  const std::vector<Case> cases = {
      {"list_log_groups", {{"prefix", "a"}, {"pattern", "b"}, {"nextToken", "x\n"}},
       "Search log groups by a prefix or by a pattern, not both."},
      {"list_log_groups", {{"pattern", std::string(513, 'p')}}, name_rule},
      {"list_log_groups", {{"prefix", "a b"}, {"nextToken", "x\n"}}, name_rule},
      {"list_log_groups", {{"prefix", "a:"}}, name_rule},
      {"list_log_groups", {{"nextToken", "x\ny"}, {"profile", ""}}, "The page token is not valid. Load the list again."},
      {"list_log_groups", {{"profile", "  "}}, "Select an AWS profile first."},
      {"list_log_groups", {{"profile", "noregion"}}, "AWS profile has no default region. Choose a region first."},
      {"describe_log_group", {{"name", "a*"}, {"profile", ""}}, "The log group name is not valid."},
      {"list_log_streams", {{"logGroup", " "}, {"prefix", "a:"}}, "The log group name is not valid."},
      {"list_log_streams", {{"logGroup", "g"}, {"prefix", "a*"}, {"nextToken", "\n"}},
       "Stream prefixes cannot contain : or * characters."},
      {"list_log_streams", {{"logGroup", "g"}, {"prefix", "a\tb"}}, "Stream prefixes cannot contain : or * characters."},
      {"list_log_streams", {{"logGroup", "g"}, {"prefix", std::string(513, 'a')}},
       "Stream prefixes cannot contain : or * characters."},
      {"list_log_streams", {{"logGroup", "g"}, {"nextToken", "\x01"}}, "The page token is not valid. Load the list again."},
      {"start_logs_query", {{"logGroupNames", Json::array()}, {"query", ""}, {"startTime", 1}, {"endTime", 2}},
       "Select between 1 and 50 log groups."},
      {"get_logs_query_results", {{"queryId", "ab cd"}, {"profile", ""}}, "Invalid query ID."},
      {"stop_logs_query", {{"queryId", ""}}, "Invalid query ID."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(refused(c.command, with(at, c.args)), c.want) << c.command << " " << c.args.dump();
  }
  // One count after the loop covers all the rows: a command that asked AWS before finishing its
  // checks would leave a request here.
  EXPECT_EQ(requests().size(), 0u);
}

TEST_F(LogsCommands, DescribesTheExactGroup) {
  EXPECT_EQ(ok("describe_log_group", with(at, {{"name", " /ecs/web "}}))["kmsKeyId"],
            "arn:aws:kms:eu-west-1:123456789012:key/abcd");
  EXPECT_EQ(last_params().dump(), R"({"logGroupNamePrefix":"/ecs/web","limit":5})");
  // The service searches by prefix, so it can return longer names first. With /app-long ahead of
  // /app, asking for /app must pick the second entry. Asking for /ap must find nothing, although
  // both names begin with it.
  fake().fixture("logs", "DescribeLogGroups",
                {{"response", {{"logGroups", Json::array({{{"logGroupName", "/app-long"}}, {{"logGroupName", "/app"}}})}}}});
  EXPECT_EQ(ok("describe_log_group", with(at, {{"name", "/app"}}))["name"], "/app");
  EXPECT_EQ(refused("describe_log_group", with(at, {{"name", "/ap"}})),
            "The log group does not exist in this region, or it was deleted.");
}

TEST_F(LogsCommands, StreamsNewestFirstOrByPrefix) {
  Json page = ok("list_log_streams", with(at, {{"logGroup", " /ecs/web "}, {"prefix", ""}}));
  ASSERT_EQ(page["streams"].size(), 2u);
  EXPECT_EQ(page["streams"][0]["name"], "web/app/1");
  EXPECT_TRUE(page["streams"][0]["lastEventTime"].is_number_integer());
  // Without a prefix the streams are ordered by last event, newest first. CloudWatch Logs does not
  // accept that order together with a name prefix, so the request with a prefix below carries
  // neither orderBy nor descending.
  EXPECT_EQ(last_params().dump(),
            R"({"logGroupName":"/ecs/web","limit":50,"orderBy":"LastEventTime","descending":true})");
  page = ok("list_log_streams", with(at, {{"logGroup", "/ecs/web"}, {"prefix", "web/app/2"}}));
  EXPECT_EQ(page["streams"].size(), 1u);
  EXPECT_EQ(last_params().dump(), R"({"logGroupName":"/ecs/web","limit":50,"logStreamNamePrefix":"web/app/2"})");
  // Unlike a group prefix, a stream prefix of blanks is sent untouched, since stream names may
  // contain blanks.
  ok("list_log_streams", with(at, {{"logGroup", "/ecs/web"}, {"prefix", "  "}}));
  EXPECT_EQ(last_params()["logStreamNamePrefix"], "  ");
  EXPECT_EQ(refused("list_log_streams", with(at, {{"logGroup", "/gone"}})),
            "The log group does not exist in this region, or it was deleted.");
}

TEST_F(LogsCommands, RefusalsBecomeLogsSentences) {
  struct Case {
    std::string command, operation, code;
    Json args;
    std::string want;
  };
  // Each row queues one service error code and expects the sentence for that command. The last row
  // is not a refusal: an InvalidParameterException from StopQuery is answered with the value
  // false, meaning there was nothing to stop, so want holds its JSON text.
  const std::vector<Case> cases = {
      {"list_log_groups", "DescribeLogGroups", "InvalidParameterException", {},
       "Could not list log groups. Check the profile, region and permissions."},
      {"describe_log_group", "DescribeLogGroups", "ValidationException", {{"name", "g"}},
       "Could not read the log group. Check the profile, region and permissions."},
      {"list_log_streams", "DescribeLogStreams", "ResourceNotFoundException", {{"logGroup", "g"}},
       "The log group does not exist in this region, or it was deleted."},
      {"get_logs_query_results", "GetQueryResults", "AccessDeniedException", {{"queryId", "abc"}},
       "This AWS profile lacks permission to read Logs Insights results. Grant logs:GetQueryResults."},
      {"stop_logs_query", "StopQuery", "OperationAbortedException", {{"queryId", "abc"}},
       "Could not stop the Logs Insights query. Check the profile, region and permissions."},
      {"stop_logs_query", "StopQuery", "InvalidParameterException", {{"queryId", "abc"}}, "false"},
  };
  for (const auto& c : cases) {
    // Reset comes before fail_next, so each row starts without leftovers from the row before and
    // meets just its own failure.
    fake().reset();
    fake().fail_next(c.operation, c.code);  // none of these codes is retried
    // Uses call rather than ok or refused because the table mixes both outcomes. An answer is
    // dumped as JSON, while a refusal is taken as the plain string, without quotes.
    auto answer = commands->call(c.command, with(at, c.args));
    EXPECT_EQ(answer.ok ? answer.value.dump() : answer.value.get<std::string>(), c.want) << c.code;
  }
  // Here the refusal comes from the profile's access key, with no failure queued. Each sentence
  // must name the permission of the operation behind the command, so describing a group asks for
  // logs:DescribeLogGroups.
  Json denied = {{"profile", "denied"}, {"region", ""}};
  EXPECT_EQ(refused("list_log_groups", denied),
            "This AWS profile lacks permission to list log groups. Grant logs:DescribeLogGroups.");
  EXPECT_EQ(refused("describe_log_group", with(denied, {{"name", "g"}})),
            "This AWS profile lacks permission to read the log group. Grant logs:DescribeLogGroups.");
  EXPECT_EQ(refused("list_log_streams", with(denied, {{"logGroup", "g"}})),
            "This AWS profile lacks permission to list log streams. Grant logs:DescribeLogStreams.");
}

TEST_F(LogsCommands, InsightsQueryRunsToCompleteAndAnotherIsStopped) {
  const std::int64_t now_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  // Neither time is a whole second, which shows the rounding. With now at 1700000000000 ms, the
  // start 1699996399500 rounds down to 1699996399 s and the end 1700000060001 rounds up to
  // 1700000061 s, so the window sent never cuts off part of the one asked for.
  Json start = with(at, {{"logGroupNames", Json::array({" /ecs/web "})},
                         {"query", " fields @message | filter @message like /items/ "},
                         {"startTime", now_ms - 3'600'500},
                         {"endTime", now_ms + 60'001}});
  const std::string id = ok("start_logs_query", start)["queryId"];
  Json sent = last_params();
  // Group names are trimmed, but the query text keeps its outer blanks.
  EXPECT_EQ(sent["logGroupNames"], Json::array({"/ecs/web"}));
  EXPECT_EQ(sent["queryString"], " fields @message | filter @message like /items/ ");
  EXPECT_EQ(sent["startTime"], (now_ms - 3'600'500) / 1000);
  EXPECT_EQ(sent["endTime"], (now_ms + 60'001) / 1000 + ((now_ms + 60'001) % 1000 ? 1 : 0));
  EXPECT_EQ(sent["limit"], 1000);

  Json id_args = with(at, {{"queryId", id}});
  // The fake moves the query one step per poll: scheduled, running, complete. Another
  // get_logs_query_results call added between these would shift the later expectations.
  EXPECT_EQ(ok("get_logs_query_results", id_args)["status"], "scheduled");
  EXPECT_EQ(ok("get_logs_query_results", id_args)["status"], "running");
  Json done = ok("get_logs_query_results", id_args);
  EXPECT_EQ(done["status"], "complete");
  EXPECT_EQ(done["columns"].dump(), R"(["@timestamp","@message","@logStream"])");
  EXPECT_EQ(done["rows"].size(), 20u);
  EXPECT_EQ(done["recordsMatched"], 20.0);
  EXPECT_FALSE(ok("stop_logs_query", id_args).get<bool>());  // complete: nothing to stop

  // A second query is needed because the first is already complete. This one is stopped before any
  // poll, so stopping it answers true and the next poll reports cancelled.
  const std::string other = ok("start_logs_query", start)["queryId"];
  EXPECT_TRUE(ok("stop_logs_query", with(at, {{"queryId", other}})).get<bool>());
  EXPECT_EQ(ok("get_logs_query_results", with(at, {{"queryId", other}}))["status"], "cancelled");
}

TEST_F(LogsCommands, StartQueryRefusals) {
  const std::int64_t now_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  Json start = with(at, {{"logGroupNames", Json::array({"/ecs/web"})},
                         {"query", "parse error here"},
                         {"startTime", now_ms - 1000},
                         {"endTime", now_ms}});
  // The service's own explanation is passed on inside the sentence, line break included.
  EXPECT_EQ(refused("start_logs_query", start),
            "CloudWatch Logs Insights rejected the query: unexpected symbol found\nat line 1");
  start["query"] = "fields @message";
  // Five failures are queued, not one, so an attempt that is repeated meets the limit again and
  // does not succeed.
  fake().fail_next("StartQuery", "LimitExceededException", 5);
  EXPECT_EQ(refused("start_logs_query", start),
            "Too many Logs Insights queries are running in this region. Wait for one to finish, then run again.");
  fake().reset();
  // A successful reply with an empty query ID must still be refused, because there would be
  // nothing to poll or stop.
  fake().fixture("logs", "StartQuery", {{"response", {{"queryId", ""}}}});
  EXPECT_EQ(refused("start_logs_query", start), "CloudWatch Logs Insights did not start the query.");
  // A fraction is not a valid time. The check looks just for the field name, which the refusal
  // caused by the fixture above does not contain, so it cannot pass by that route.
  start["startTime"] = 1.5;
  EXPECT_NE(refused("start_logs_query", start).find("startTime"), std::string::npos);
}
