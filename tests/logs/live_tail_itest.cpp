// Live Tail sessions from the dispatcher to the fake endpoint's StartLiveTail
// (tests/fakes/aws/services/logs.mjs, frames written in pieces cut at random offsets) and the
// "lambda-live-tail" events they send back.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "logs/logs_texts.hpp"
#include "support/aws_profiles.hpp"
#include "support/command_harness.hpp"
#include "support/fake_aws_suite.hpp"
#include "support/temp_home.hpp"

namespace live_tail_itest {

using namespace calderix;
using namespace calderix::testing;

namespace {

// Two groups that the fake endpoint knows. kOrders is the group that start() uses unless a test
// replaces it.
const std::string kOrders = "arn:aws:logs:eu-west-1:123456789012:log-group:/aws/lambda/orders-api";
const std::string kWeb = "arn:aws:logs:eu-west-1:123456789012:log-group:/ecs/web";

// Tests send commands through the harness and read the outcome from the events the shell recorded.
// A start answers before its session has connected, so nothing about the session can be checked
// right after it: the helpers poll the recorded events, or the fake's own list of sessions, up to
// a time limit. What the stream sends is set on the fake beforehand, with tail_settings() or
// script().
class LiveTail : public FakeAwsSuite<LiveTail> {
 protected:
  void SetUp() override {
    FakeAwsSuite::SetUp();
    // A skip in the base SetUp() only leaves that function. Without this return the lines below
    // would go on to use a fake endpoint that may not be there.
    if (IsSkipped()) return;
    const std::string key = std::string("aws_access_key_id = AKIDEXAMPLE\naws_secret_access_key = ") + FakeAws::kSecretKey + "\n";
    // Both profiles share a region and differ in their keys. The fake refuses the key of "denied"
    // when it starts a tail, which RefusedConnects relies on.
    use_aws_profiles(home, "[profile test]\nregion = eu-west-1\n[profile denied]\nregion = eu-west-1\n",
                     "[test]\n" + key + "[denied]\naws_access_key_id = AKIDDENIEDLOGS\naws_secret_access_key = fake-secret-key\n",
                     fake().url());
    commands.emplace(BackendOptions{.runtime = {2, 2}, .open_activity_log = false, .install_panic_hook = false},
                     std::chrono::seconds(30));
    // Sessions without a script stay quiet unless a test asks for ticks.
    tail_settings({{"tickMs", 60000}});
  }
  // googletest calls this after a skipped SetUp() as well, and ShuttingDownClosesRunningTails has
  // already emptied commands by then. Resetting an empty optional does nothing, so both cases pass
  // through here. The harness goes first, while the profiles it uses are still in place.
  void TearDown() override {
    commands.reset();
    forget_aws_profiles();
  }

  void tail_settings(const Json& doc) { fake().control("POST", "/logs/livetail", doc); }
  // The steps are played in order on the stream. Each is an object with one key: "update" carries
  // a session update, "exception" names a service exception, and "corrupt", "destroy" and "end"
  // damage a frame, drop the connection or finish the stream normally.
  void script(const Json& steps) { tail_settings({{"script", steps}}); }

  // For starts that should be accepted; refused ones go through commands->refused. The answer is
  // null on success, so callers compare it with nullptr.
  Json start(const std::string& id, Json extra = Json::object()) {
    Json args = {{"profile", "test"}, {"region", ""}, {"logGroupArns", {kOrders}}, {"logStreamNames", Json::array()},
                 {"sessionId", id}};
    // Replaces whole values and does not merge lists: an extra logGroupArns of {kWeb} tails kWeb
    // alone, not kOrders and kWeb.
    for (auto& [k, v] : extra.items()) args[k] = v;
    return commands->ok("start_log_live_tail", args);
  }
  // The same command stops sessions begun by either start command, the one for log groups and the
  // one for Lambda functions.
  void stop(const std::string& id) { commands->ok("stop_lambda_live_tail", {{"sessionId", id}}); }

  // The session's events in a short form: "status:tailing", "logs:2", "sampled", "error:<text>".
  std::vector<std::string> seen(const std::string& id) {
    std::vector<std::string> out;
    for (const auto& e : commands->shell().events_named("lambda-live-tail")) {
      const Json& p = e.payload;
      // Events of all sessions share one name, so the session ID is what separates them. Their
      // order is kept, as the expected lists depend on it. A reused ID collects the events of both
      // its sessions.
      if (p.value("sessionId", "") != id) continue;
      const std::string kind = p["kind"];
      // A "logs" event is reduced to its number of lines, so "logs:2" is one event with two lines,
      // not two events. Kinds without a branch of their own, such as "sampled", appear under their
      // bare name.
      if (kind == "status") out.push_back("status:" + p["status"].get<std::string>());
      else if (kind == "logs") out.push_back("logs:" + std::to_string(p["events"].size()));
      else if (kind == "error") out.push_back("error:" + p["message"].get<std::string>());
      else out.push_back(kind);
    }
    return out;
  }
  // Gives the full payloads, for checks on the lines themselves, which seen() reduces to a count.
  std::vector<Json> logs_of(const std::string& id) {
    std::vector<Json> out;
    for (const auto& e : commands->shell().events_named("lambda-live-tail")) {
      if (e.payload.value("sessionId", "") == id && e.payload["kind"] == "logs") out.push_back(e.payload);
    }
    return out;
  }
  // Waits (up to 20 s) until the session's events hold `word` `times` times.
  bool wait_for(const std::string& id, const std::string& word, int times = 1) {
    // A steady clock keeps the limit right even if the system time is changed during the run.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < limit) {
      auto events = seen(id);
      // Counts over the whole history of the ID, not from the moment of the call. To wait for the
      // second session under a reused ID, a caller has to pass 2.
      if (std::count(events.begin(), events.end(), word) >= times) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Running out of time is reported, not failed here, so each caller picks ASSERT_TRUE or
    // EXPECT_TRUE.
    return false;
  }
  // "status:stopped" closes a session's events, so the list returned after it is complete and can
  // be compared as a whole. After a timeout the events so far are still returned, and the caller's
  // comparison shows how far the session came.
  std::vector<std::string> until_stopped(const std::string& id, int times = 1) {
    EXPECT_TRUE(wait_for(id, "status:stopped", times)) << id;
    return seen(id);
  }
  // The fake records requests of other operations too. Counts taken from this list cover
  // everything since the record was last cleared.
  Json tail_requests() {
    Json out = Json::array();
    for (const auto& r : fake().requests()) {
      if (r["operation"] == "StartLiveTail") out.push_back(r);
    }
    return out;
  }

  // Declared before commands and therefore destroyed after it, so the home directory outlives the
  // harness.
  TempHome home;
  std::optional<CommandHarness> commands;
};

// One wording covers a service exception, a damaged frame and a dropped connection once a session
// is tailing. Refusals during connecting have texts of their own.
const std::string kEnded = "error:CloudWatch Live Tail ended unexpectedly. Try starting a new session.";

}  // namespace

TEST_F(LiveTail, StreamsBecomeEvents) {
  // The message holds a two-byte character, which a cut between pieces of a frame may split.
  const Json line = {{"logStreamName", "s1"}, {"logGroupIdentifier", "123456789012:/aws/lambda/orders-api"},
                     {"message", "hello é"}, {"timestamp", 1700000000000}, {"ingestionTime", 1700000000050}};
  struct Case {
    std::string name;
    Json steps;
    std::vector<std::string> want;
  };
  // In the first case, update one is sampled but empty and gives "sampled" with no "logs" event.
  // Update two gives "logs:2", its second line lacking only times and group. Both lines of update
  // three lack a message or a stream name, so it gives no event at all. Update four gives
  // "sampled" before "logs:1". In the failing cases the error comes before "status:stopped", and
  // lines received earlier are still delivered.
  const std::vector<Case> cases = {
      {"sampled and logs",
       Json::array({{{"update", {{"sessionMetadata", {{"sampled", true}}}, {"sessionResults", Json::array()}}}},
                    {{"update", {{"sessionMetadata", {{"sampled", false}}},
                                 {"sessionResults", {line, {{"logStreamName", "s2"}, {"message", "no times"}}}}}}},
                    {{"update", {{"sessionResults", {{{"logStreamName", "s"}}, {{"message", "no stream"}}}}}}},
                    {{"update", {{"sessionMetadata", {{"sampled", true}}}, {"sessionResults", {line}}}}},
                    {{"end", true}}}),
       {"status:connecting", "status:tailing", "sampled", "logs:2", "sampled", "logs:1", "status:stopped"}},
      {"session timeout", Json::array({{{"update", {{"sessionResults", {line}}}}}, {{"exception", "SessionTimeoutException"}}}),
       {"status:connecting", "status:tailing", "logs:1", kEnded, "status:stopped"}},
      {"streaming exception", Json::array({{{"exception", "SessionStreamingException"}}}),
       {"status:connecting", "status:tailing", kEnded, "status:stopped"}},
      {"damaged frame", Json::array({{{"corrupt", true}}}), {"status:connecting", "status:tailing", kEnded, "status:stopped"}},
      {"connection dropped", Json::array({{{"update", {{"sessionResults", {line}}}}}, {{"destroy", true}}}),
       {"status:connecting", "status:tailing", "logs:1", kEnded, "status:stopped"}},
      {"plain end", Json::array({{{"end", true}}}), {"status:connecting", "status:tailing", "status:stopped"}},
  };
  for (const auto& c : cases) {
    script(c.steps);
    // A separate ID per case keeps seen() from mixing in the events of earlier cases.
    const std::string id = "case " + c.name;
    EXPECT_EQ(start(id), nullptr);
    EXPECT_EQ(until_stopped(id), c.want) << c.name;
  }
  auto logs = logs_of("case sampled and logs");
  // Two events from four updates: the empty one and the one whose lines were all dropped left
  // none. The assertion also guards the indexing below.
  ASSERT_EQ(logs.size(), 2u);
  // Comparing dumps checks the order of the keys as well as the values. The input line begins with
  // logStreamName, the event with timestamp.
  EXPECT_EQ(logs[0]["events"][0].dump(), Json({{"timestamp", 1700000000000}, {"ingestionTime", 1700000000050},
                                                {"logStreamName", "s1"},
                                                {"logGroupIdentifier", "123456789012:/aws/lambda/orders-api"},
                                                {"message", "hello é"}}).dump());
  // Missing times become 0 and a missing group becomes null, so the keys are present in both
  // events.
  EXPECT_EQ(logs[0]["events"][1].dump(), Json({{"timestamp", 0}, {"ingestionTime", 0}, {"logStreamName", "s2"},
                                                {"logGroupIdentifier", nullptr}, {"message", "no times"}}).dump());
  // Every session has ended and left the table: five more fit.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(start("again " + std::to_string(i)), nullptr);
  for (int i = 0; i < 5; ++i) stop("again " + std::to_string(i));
  for (int i = 0; i < 5; ++i) until_stopped("again " + std::to_string(i));
}

// A refused connect never reaches "status:tailing": its events are connecting, one error and
// stopped.
TEST_F(LiveTail, RefusedConnects) {
  fake().fail_next("StartLiveTail", "LimitExceededException");
  EXPECT_EQ(start("limit"), nullptr);  // the command has answered before CloudWatch refuses
  EXPECT_EQ(until_stopped("limit"),
            (std::vector<std::string>{"status:connecting", std::string("error:") + logs::kTailLimit, "status:stopped"}));

  // The service's own count of concurrent sessions (here none allowed) refuses the same way.
  tail_settings({{"limit", 0}});
  EXPECT_EQ(start("full"), nullptr);
  EXPECT_EQ(until_stopped("full"),
            (std::vector<std::string>{"status:connecting", std::string("error:") + logs::kTailLimit, "status:stopped"}));
  // Lifts the limit of zero again, so that the starts below fail for their own reasons and not for
  // the session count.
  tail_settings({{"limit", 15}});

  EXPECT_EQ(start("denied", {{"profile", "denied"}}), nullptr);
  EXPECT_EQ(until_stopped("denied"),
            (std::vector<std::string>{"status:connecting",
                                      "error:AWS profile 'denied' does not have permission to start CloudWatch Live Tail. "
                                      "Grant logs:DescribeLogGroups, logs:StartLiveTail, and logs:StopLiveTail.",
                                      "status:stopped"}));

  EXPECT_EQ(start("missing", {{"logGroupArns", {"arn:aws:logs:eu-west-1:123456789012:log-group:nope"}}}), nullptr);
  auto missing = until_stopped("missing");
  // Stops the test here if events are missing, as missing[1] is read next.
  ASSERT_EQ(missing.size(), 3u);
  // rfind() with position 0 tests for a prefix. Only the start of the text, up to the error code,
  // is fixed here; the service's own message may follow it.
  EXPECT_EQ(missing[1].rfind("error:Could not start CloudWatch Live Tail for AWS profile 'test': ResourceNotFoundException", 0), 0u)
      << missing[1];
}

TEST_F(LiveTail, StopEndsATailingSessionAtOnce) {
  tail_settings({{"tickMs", 20}});
  EXPECT_EQ(start("live", {{"logGroupArns", {kOrders, kWeb}}}), nullptr);
  // With two groups a tick brings two lines in one event, so this waits for two ticks and proves
  // that the stream keeps flowing before the stop.
  ASSERT_TRUE(wait_for("live", "logs:2", 2));  // one made-up line per group a tick
  stop("live");
  auto events = until_stopped("live");
  EXPECT_EQ(events.front(), "status:connecting");
  EXPECT_EQ(events[1], "status:tailing");
  EXPECT_EQ(std::count(events.begin(), events.end(), "status:stopped"), 1);
  EXPECT_EQ(events.back(), "status:stopped");
  // Closing the connection on request must not be taken for a dropped one, which would add the
  // error text of kEnded.
  EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const std::string& e) { return e.starts_with("error"); }), 0);
  // The fake saw the connection close.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The fake notices the closed connection in its own time, perhaps after "status:stopped", hence
  // the polling. The check after the loop asks once more, so running out of time shows as a
  // failure.
  while (!fake().control("GET", "/logs/livetail")["sessions"].empty() && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(fake().control("GET", "/logs/livetail")["sessions"].empty());
  // A stop for a session that is gone, or never was, answers null.
  EXPECT_EQ(commands->ok("stop_lambda_live_tail", {{"sessionId", "live"}}), nullptr);
  EXPECT_EQ(commands->ok("stop_lambda_live_tail", {{"sessionId", ""}}), nullptr);
}

TEST_F(LiveTail, StopWhileConnectingTakesEffectOnceConnected) {
  // Holds back one StartLiveTail answer for 300 ms, which leaves time for the stop to arrive while
  // the session is still connecting.
  fake().fault({{"kind", "slow"}, {"operation", "StartLiveTail"}, {"delayMs", 300}, {"count", 1}});
  EXPECT_EQ(start("slow"), nullptr);
  // Proves the session is under way before the stop is sent. The stop does not cut the connect
  // short: "status:tailing" is still reported, followed directly by "status:stopped" and without
  // an error.
  ASSERT_TRUE(wait_for("slow", "status:connecting"));
  stop("slow");
  EXPECT_EQ(until_stopped("slow"), (std::vector<std::string>{"status:connecting", "status:tailing", "status:stopped"}));
}

TEST_F(LiveTail, FiveSessionsAndIdReuse) {
  for (const char* id : {"a", "b", "c", "d", "e"}) {
    EXPECT_EQ(start(id), nullptr);
    // Waiting for each session in turn makes sure that all five are running when the sixth is
    // tried.
    ASSERT_TRUE(wait_for(id, "status:tailing"));
  }
  // The sixth start is refused by the command itself. In RefusedConnects the same text arrives as
  // an event instead, because there the service refuses after the command has answered.
  EXPECT_EQ(commands->refused("start_log_live_tail", {{"profile", "test"}, {"region", ""}, {"logGroupArns", {kOrders}},
                                                      {"logStreamNames", Json::array()}, {"sessionId", "f"}}),
            logs::kTailLimit);
  EXPECT_TRUE(seen("f").empty());

  // Reusing an id ends the session that held it and runs a new one under it.
  EXPECT_EQ(start("c", {{"logGroupArns", {kWeb}}}), nullptr);
  ASSERT_TRUE(wait_for("c", "status:stopped"));
  // The second "status:tailing" can come only from the new session, since the first one was
  // recorded before the reuse.
  ASSERT_TRUE(wait_for("c", "status:tailing", 2));
  auto c = seen("c");
  // One stop belongs to the replaced session. A second would mean that its end had taken the new
  // session down too.
  EXPECT_EQ(std::count(c.begin(), c.end(), "status:stopped"), 1);
  // The newer session holds its slot: the table is still full.
  EXPECT_EQ(commands->refused("start_log_live_tail", {{"profile", "test"}, {"region", ""}, {"logGroupArns", {kOrders}},
                                                      {"logStreamNames", Json::array()}, {"sessionId", "g"}}),
            logs::kTailLimit);
  for (const char* id : {"a", "b", "c", "d", "e"}) stop(id);
  // Needs 2, because the stop of the replaced session is already in the history and would satisfy
  // a wait for one.
  EXPECT_EQ(until_stopped("c", 2).back(), "status:stopped");
  for (const char* id : {"a", "b", "d", "e"}) until_stopped(id);
}

TEST_F(LiveTail, SessionsEndWithThePageThatStartedThem) {
  for (const char* id : {"a", "b", "c", "d", "e"}) {
    EXPECT_EQ(start(id), nullptr);
    ASSERT_TRUE(wait_for(id, "status:tailing"));
  }
  // The page is reloaded (or its connection closes): every session it started ends, once.
  commands->shell().page_work().page_gone(std::string(kMainWindow));
  for (const char* id : {"a", "b", "c", "d", "e"}) {
    auto events = until_stopped(id);
    // A page that goes away must not lead to a second "status:stopped" for a session.
    EXPECT_EQ(std::count(events.begin(), events.end(), "status:stopped"), 1) << id;
  }
  // The new page has every place: five more start.
  for (const char* id : {"f", "g", "h", "i", "j"}) {
    EXPECT_EQ(start(id), nullptr);
    ASSERT_TRUE(wait_for(id, "status:tailing"));
  }
  for (const char* id : {"f", "g", "h", "i", "j"}) stop(id);
  for (const char* id : {"f", "g", "h", "i", "j"}) until_stopped(id);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // A session's entry may outlast its "status:stopped" event by a moment, so the count is polled
  // before it is checked.
  while (commands->shell().page_work().size() > 0 && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(commands->shell().page_work().size(), 0u);  // sessions that ended are forgotten
}

TEST_F(LiveTail, WhatAStartSends) {
  struct Case {
    std::string name;
    Json extra;
    Json want;  // the StartLiveTail parameters
  };
  // Empty lists, a null pattern and a blank pattern leave their keys out of the request. A pattern
  // with text keeps its outer blanks, so " ERROR " is sent unchanged. Ten equal ARNs are sent as
  // ten: repeats are not removed.
  const std::vector<Case> cases = {
      {"groups only", {{"logStreamNamePrefixes", Json::array()}, {"filterPattern", "   "}},
       {{"logGroupIdentifiers", {kOrders}}}},
      {"names", {{"logStreamNames", {"a", "b"}}, {"filterPattern", nullptr}},
       {{"logGroupIdentifiers", {kOrders}}, {"logStreamNames", {"a", "b"}}}},
      {"prefixes and pattern", {{"logStreamNamePrefixes", {"2026/"}}, {"filterPattern", " ERROR "}},
       {{"logGroupIdentifiers", {kOrders}}, {"logStreamNamePrefixes", {"2026/"}}, {"logEventFilterPattern", " ERROR "}}},
      {"ten groups", {{"logGroupArns", std::vector<std::string>(10, kWeb)}},
       {{"logGroupIdentifiers", std::vector<std::string>(10, kWeb)}}},
  };
  for (const auto& c : cases) {
    // Clears the record so that the request count of 1 below holds for each case on its own.
    fake().control("DELETE", "/requests");
    // The stream ends by itself, so no stop is needed before the next case.
    script(Json::array({{{"end", true}}}));
    EXPECT_EQ(start(c.name, c.extra), nullptr);
    // The start answers before its request is sent. Reading the record without this wait could
    // find it empty.
    until_stopped(c.name);
    Json sent = tail_requests();
    ASSERT_EQ(sent.size(), 1u) << c.name;
    // Compares the whole object, so a parameter sent without need fails as well as a missing one.
    EXPECT_EQ(sent[0]["params"], c.want) << c.name;
    // An endpoint override is used as given: no "stream-" before its host.
    EXPECT_EQ(sent[0]["headers"]["host"], "127.0.0.1:" + std::to_string(fake().port())) << c.name;
    EXPECT_EQ(sent[0]["region"], "eu-west-1");
  }
}

TEST_F(LiveTail, StartChecksComeBeforeAnyRequest) {
  struct Case {
    std::string command;
    Json args;
    std::string want;
  };
  const Json base = {{"profile", "test"}, {"region", ""}, {"logGroupArns", {kOrders}}, {"logStreamNames", Json::array()},
                     {"sessionId", "x"}};
  // Starts from a valid request and replaces only the named arguments, so a refusal comes from
  // what the case changed.
  auto with = [&](const Json& extra) {
    Json out = base;
    for (auto& [k, v] : extra.items()) out[k] = v;
    return out;
  };
  // Cases with two faults show the order: an empty group list or a bad pattern is reported before
  // the blank profile, and the profile text appears only once the rest is valid. For the Lambda
  // command a bad function ARN also comes before the empty profile, and an empty log group is
  // answered with the same text as a bad ARN.
  const std::vector<Case> cases = {
      {"start_log_live_tail", with({{"logGroupArns", Json::array()}, {"profile", ""}}), logs::kTailGroupCount},
      {"start_log_live_tail", with({{"logGroupArns", {kOrders + ":*"}}}), logs::kTailGroupArns},
      {"start_log_live_tail", with({{"logStreamNames", {"a"}}, {"logStreamNamePrefixes", {"b"}}}), logs::kTailNamesOrPrefixes},
      {"start_log_live_tail", with({{"logGroupArns", {kOrders, kWeb}}, {"logStreamNamePrefixes", {"b"}}}),
       logs::kTailStreamsOneGroup},
      {"start_log_live_tail", with({{"logStreamNames", {"a*"}}}), logs::kTailStreamNames},
      {"start_log_live_tail", with({{"logStreamNamePrefixes", {"a:"}}}), logs::kTailStreamPrefixes},
      {"start_log_live_tail", with({{"filterPattern", "a\nb"}, {"profile", ""}}), logs::kTailPattern},
      {"start_log_live_tail", with({{"profile", "  "}}), "Select an AWS profile first."},
      {"start_lambda_live_tail",
       {{"profile", ""}, {"functionArn", "arn:aws:lambda:eu-west-1:123456789012:function"}, {"logGroup", "/aws/lambda/x"},
        {"sessionId", "x"}},
       logs::kTailFunctionArn},
      {"start_lambda_live_tail",
       {{"profile", "test"}, {"functionArn", "arn:aws:lambda:eu-west-1:123456789012:function:orders-api"},
        {"logGroup", ""}, {"sessionId", "x"}},
       logs::kTailFunctionArn},
  };
  for (const auto& c : cases) EXPECT_EQ(commands->refused(c.command, c.args), c.want) << c.args.dump();
  EXPECT_EQ(fake().requests().size(), 0u);
  // A refused start leaves no "status:connecting" behind either: no session was begun.
  EXPECT_TRUE(seen("x").empty());
}

TEST_F(LiveTail, LambdaTailFollowsTheFunctionsGroup) {
  // Ticks bring no made-up lines here, so the "logs:4" awaited below can come only from the
  // invocation.
  tail_settings({{"tickMs", 20}, {"tickLines", false}});
  EXPECT_EQ(commands->ok("start_lambda_live_tail",
                         {{"profile", "test"}, {"functionArn", "arn:aws:lambda:eu-west-1:123456789012:function:orders-api:live"},
                          {"logGroup", "/aws/lambda/orders-api"}, {"sessionId", "fn"}}),
            nullptr);
  ASSERT_TRUE(wait_for("fn", "status:tailing"));
  Json sent = tail_requests();
  ASSERT_EQ(sent.size(), 1u);
  // The group ARN combines the region and account of the function ARN with the given log group.
  // The ":live" qualifier has no part in it.
  EXPECT_EQ(sent[0]["params"], Json({{"logGroupIdentifiers", {kOrders}}}));

  // An invocation's lines reach the tail.
  Json answer = commands->ok("invoke_lambda_function",
                             {{"profile", "test"}, {"functionArn", "arn:aws:lambda:eu-west-1:123456789012:function:orders-api"},
                              {"payload", "{\"n\":1}"}});
  EXPECT_EQ(answer["statusCode"], 200);
  // The invocation's four lines arrive as one event, START line first, which is why the last
  // "logs" event can be indexed up to 3.
  ASSERT_TRUE(wait_for("fn", "logs:4"));
  auto lines = logs_of("fn").back()["events"];
  EXPECT_EQ(lines[0]["message"].get<std::string>().rfind("START RequestId: ", 0), 0u);
  EXPECT_EQ(lines[3]["logGroupIdentifier"], "123456789012:/aws/lambda/orders-api");
  stop("fn");
  until_stopped("fn");
}

TEST_F(LiveTail, ShuttingDownClosesRunningTails) {
  EXPECT_EQ(start("left running"), nullptr);
  ASSERT_TRUE(wait_for("left running", "status:tailing"));
  // Without this check, the empty list expected at the end would also pass if no session had ever
  // been open.
  ASSERT_EQ(fake().control("GET", "/logs/livetail")["sessions"].size(), 1u);
  // Destroys the harness with no stop sent first, so closing the connection is left to the
  // shutdown itself. The helpers that use commands must not be called after this line.
  commands.reset();  // the program ends while the tail runs
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!fake().control("GET", "/logs/livetail")["sessions"].empty() && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(fake().control("GET", "/logs/livetail")["sessions"].empty());
}

}  // namespace live_tail_itest
