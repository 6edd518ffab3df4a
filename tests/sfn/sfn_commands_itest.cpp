// The Step Functions commands from the dispatcher to the fake AWS endpoint's states worlds
// (tests/fakes/aws/services/states.mjs) and back.
#include <gtest/gtest.h>

#include <optional>
#include <set>

#include "aws/aws_test_support.hpp"
#include "aws/http/http_client.hpp"
#include "core/errors.hpp"
#include "sfn/sfn_commands.hpp"
#include "support/aws_profiles.hpp"
#include "support/command_harness.hpp"
#include "support/fake_aws.hpp"
#include "support/run_task.hpp"
#include "support/temp_home.hpp"

namespace sfn_commands_itest {

using namespace calderix;
using namespace calderix::testing;

namespace {

// One endpoint process object serves the whole suite, so what one test leaves in it would show in
// the next unless it is reset. It is null before SetUpTestSuite and again after TearDownTestSuite.
FakeAws* fake = nullptr;
const std::string kMachine = "arn:aws:states:eu-west-1:123456789012:stateMachine:Orders";
// The account, region and machine name match kMachine, so execution("run-7") is the ARN expected
// for a run named run-7 of that machine.
std::string execution(const std::string& name) { return "arn:aws:states:eu-west-1:123456789012:execution:Orders:" + name; }

// Each test gets its own home with one static-key profile, and an environment variable that points
// the Step Functions client at the fake. Tests either go through the harness (ok, refused) or call
// the sfn functions directly with their own loader, and then read back what the fake recorded
// (sent).
class SfnCommands : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { fake = new FakeAws(); }
  static void TearDownTestSuite() {
    delete fake;
    fake = nullptr;
  }
  // The profile and the endpoint variable are in place before the harness is built. After a skip
  // the body does not run but TearDown still does, which is fine because resetting an empty
  // optional does nothing.
  void SetUp() override {
    if (!fake || !fake->available()) GTEST_SKIP() << "node or the fake endpoint is not available";
    write_aws_profiles(home, "[profile test]\nregion = eu-west-1\n", static_keys("test", "AKIDFAKESFN", "fake-secret-key"));
    ::setenv("AWS_ENDPOINT_URL_SFN", fake->url().c_str(), 1);
    // Clears recorded requests and planned faults. Counts from sent() and faults set without a
    // count both rely on this.
    fake->reset();
    commands.emplace(CommandHarness::quiet(), std::chrono::seconds(30));
  }
  void TearDown() override {
    // Undone in the reverse order of SetUp: the harness is gone before its endpoint variable is
    // removed.
    commands.reset();
    ::unsetenv("AWS_ENDPOINT_URL_SFN");
  }
  Json ok(const std::string& name, Json args) { return commands->ok(name, std::move(args)); }
  // Returns the sentence shown to the user, so tests compare whole texts and not error codes.
  std::string refused(const std::string& name, Json args) { return commands->refused(name, std::move(args)); }
  // Filters the fake's log by operation and keeps its order. Every attempt is logged, so the size
  // counts the client's retries as well as first requests.
  std::vector<Json> sent(const std::string& operation) {
    std::vector<Json> out;
    for (auto& r : fake->requests()) {
      if (r["operation"] == operation) out.push_back(r);
    }
    return out;
  }
  // Later keys win, so a test can replace the empty region with {"region", "us-west-2"}. Left
  // empty, the region comes from the profile, which is eu-west-1 here.
  Json args(Json more = Json::object()) {
    Json a = {{"profile", "test"}, {"region", ""}};
    a.update(more);
    return a;
  }

  // Declared before the harness and therefore destroyed after it.
  TempHome home;
  // Optional because the harness can only be built once SetUp has written the profile and set the
  // variable.
  std::optional<CommandHarness> commands;
};

}  // namespace

TEST_F(SfnCommands, StateMachinesSortedAndCappedAfterWholePages) {
  Json list = ok("list_state_machines", args());
  EXPECT_EQ(list["region"], "eu-west-1");
  std::vector<std::string> names;
  for (auto& m : list["stateMachines"]) names.push_back(m["name"]);
  // Letter case does not decide the order: plain byte order would put the capital O of Orders
  // first.
  EXPECT_EQ(names, (std::vector<std::string>{"alpha", "beta", "Orders"}));
  // Times leave the program as whole milliseconds since the epoch; the final 500 is a half second
  // that a value in seconds would need a fraction for.
  EXPECT_EQ(list["stateMachines"][0]["createdAt"], 1714564800500);
  EXPECT_FALSE(list["truncated"].get<bool>());
  struct Case {
    std::string region;
    std::size_t count, requests;
    bool truncated;
  };
  // The cap is looked at between pages, never inside one. In us-west-2 the first page brings 1000
  // and the listing stops as truncated; in ap-south-1 a second page is still fetched and all 1400
  // are kept, not cut back to 1000. An empty region takes one request and is not truncated.
  for (const auto& c : std::vector<Case>{{"us-west-2", 1000, 1, true}, {"ap-south-1", 1400, 2, true}, {"eu-north-1", 0, 1, false}}) {
    fake->reset();
    Json l = ok("list_state_machines", args({{"region", c.region}}));
    EXPECT_EQ(l["stateMachines"].size(), c.count) << c.region;
    EXPECT_EQ(l["truncated"].get<bool>(), c.truncated) << c.region;
    EXPECT_EQ(sent("ListStateMachines").size(), c.requests) << c.region;
  }
  // The loop resets the fake before each region, so index 0 here is the request of the last one,
  // eu-north-1.
  EXPECT_EQ(sent("ListStateMachines")[0]["params"]["maxResults"], 1000);
}

TEST_F(SfnCommands, MachineDetailAndExecutionPages) {
  // The blanks around the ARN must be gone by the time it is sent, which the recorded
  // stateMachineArn confirms below.
  Json d = ok("describe_state_machine", args({{"arn", "  " + kMachine + " "}}));
  EXPECT_EQ(d["logLevel"], "ERROR");
  EXPECT_EQ(d["logGroups"].size(), 1u);
  EXPECT_TRUE(d["tracing"].get<bool>());
  EXPECT_EQ(sent("DescribeStateMachine")[0]["params"]["stateMachineArn"], kMachine);
  // An execution ARN is well formed but of the wrong kind, so it gets the validation text. The
  // next ARN has the right shape and names a machine the endpoint does not have, so its text comes
  // from the service's answer.
  EXPECT_EQ(refused("describe_state_machine", args({{"arn", execution("run-ok")}})), "Choose a valid state machine.");
  EXPECT_EQ(refused("describe_state_machine", args({{"arn", "arn:aws:states:eu-west-1:123456789012:stateMachine:Gone"}})),
            "State machine not found in the selected region.");

  Json page = ok("list_sfn_executions", args({{"arn", kMachine}, {"status", "ALL"}, {"limit", 2}}));
  ASSERT_EQ(page["executions"].size(), 2u);
  EXPECT_EQ(page["nextToken"], "page-2");
  EXPECT_EQ(page["executions"][0]["stoppedAt"], 1714564861500);
  Json last = ok("list_sfn_executions", args({{"arn", kMachine}, {"status", ""}, {"limit", 2}, {"nextToken", "page-2"}}));
  // A null token marks the last page; the command passes tokens through and does not follow them
  // itself.
  EXPECT_TRUE(last["nextToken"].is_null());
  EXPECT_TRUE(last["executions"][0]["stoppedAt"].is_null());  // still running
  Json failed = ok("list_sfn_executions", args({{"arn", kMachine}, {"status", "FAILED"}, {"limit", 1000}}));
  EXPECT_EQ(failed["executions"].size(), 1u);
  // Three listings have been sent so far: index 0 with ALL, 1 with an empty status, 2 with FAILED.
  // ALL must not be sent on as a filter value.
  auto lists = sent("ListExecutions");
  EXPECT_FALSE(lists[0]["params"].contains("statusFilter"));
  EXPECT_EQ(lists[2]["params"]["statusFilter"], "FAILED");
  struct Case {
    Json more;
    std::string text;
  };
  // The first two rows are wrong in several ways at once and so fix the order of the checks: ARN,
  // then status, then limit. The others sit at the edges: 1001 is one above the limit accepted
  // earlier, an empty token is refused rather than read as the first page, and 4097 characters is
  // one more than the next test gets through.
  for (const auto& c : std::vector<Case>{
           {{{"arn", "x"}, {"status", "bad"}, {"limit", 0}}, "Choose a valid state machine."},
           {{{"arn", kMachine}, {"status", "failed"}, {"limit", 0}}, "Choose a valid execution status."},
           {{{"arn", kMachine}, {"status", ""}, {"limit", 1001}}, "List between 1 and 1000 executions."},
           {{{"arn", kMachine}, {"status", ""}, {"limit", 5}, {"nextToken", ""}}, "Invalid page token."},
           {{{"arn", kMachine}, {"status", ""}, {"limit", 5}, {"nextToken", std::string(4097, 't')}}, "Invalid page token."},
       }) {
    // The dump is cut to 80 characters so that the 4097-character token does not flood a failure
    // message.
    EXPECT_EQ(refused("list_sfn_executions", args(c.more)), c.text) << c.more.dump().substr(0, 80);
  }
  // Still the three from before: all of the refusals above were made without a request.
  EXPECT_EQ(sent("ListExecutions").size(), 3u);
}

// At 4096 characters the token is the longest that passes the local check, so the refusal here
// comes from the endpoint.
TEST_F(SfnCommands, AnExpiredPageTokenSaysTheListStartsAgain) {
  // AWS refuses a page token older than 24 hours with InvalidToken; signing in does not mend it.
  EXPECT_EQ(refused("list_sfn_executions",
                    args({{"arn", kMachine}, {"status", "ALL"}, {"limit", 10}, {"nextToken", std::string(4096, 'x')}})),
            "The page token of the executions list has expired (AWS keeps them for 24 hours): the list starts again "
            "from the newest executions.");
  // The command neither retries the stale token nor fetches the first page by itself; starting
  // again is left to the caller.
  EXPECT_EQ(sent("ListExecutions").size(), 1u);
}

TEST_F(SfnCommands, ExecutionDetailWithItsDefinitionUnlessRefused) {
  Json d = ok("describe_sfn_execution", args({{"arn", execution("run-failed")}}));
  // The count pins the shape of the answer: a field added to or dropped from the detail shows up
  // here even if no other line looks at it.
  EXPECT_EQ(d.size(), 21u);
  EXPECT_EQ(d["status"], "FAILED");
  EXPECT_EQ(d["error"], "States.TaskFailed");
  EXPECT_EQ(d["redriveStatus"], "REDRIVABLE");
  EXPECT_TRUE(d["definition"].get<std::string>().starts_with("{\"StartAt\""));
  // The definition is an extra. When it cannot be had the field is null and the rest of the detail
  // is still answered, so the command as a whole succeeds.
  Json secret = ok("describe_sfn_execution", args({{"arn", execution("secret-run")}}));
  EXPECT_TRUE(secret["definition"].is_null());
  EXPECT_EQ(secret["status"], "SUCCEEDED");
  EXPECT_EQ(refused("describe_sfn_execution", args({{"arn", execution("nope")}})),
            "Execution not found. Express executions are only kept in CloudWatch Logs.");
}

TEST_F(SfnCommands, HistoryInPagesAsAwsWroteThem) {
  Json small = ok("get_sfn_execution_history", args({{"arn", execution("run-ok")}}));
  // Comparing the dumped text also checks key order and number spelling. The keys stay as
  // received, not alphabetical, and the 1.50 inside the input string is not rewritten as 1.5.
  EXPECT_EQ(small["events"][1].dump(),
            R"({"timestamp":1714564800.001,"type":"PassStateEntered","id":2,"previousEventId":1,"stateEnteredEventDetails":{"name":"S1","input":"{\"n\":1.50}"}})");
  fake->reset();
  Json big = ok("get_sfn_execution_history", args({{"arn", execution("big")}}));
  // 2500 events at 1000 a page take three requests: 1000, 1000 and 500. The list ends by itself,
  // so it is not truncated.
  EXPECT_EQ(big["events"].size(), 2500u);
  EXPECT_FALSE(big["truncated"].get<bool>());
  auto pages = sent("GetExecutionHistory");
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0]["params"]["maxResults"], 1000);
  EXPECT_EQ(pages[0]["params"]["includeExecutionData"], true);
  fake->reset();
  Json endless = ok("get_sfn_execution_history", args({{"arn", execution("endless")}}));
  // Ten pages of 1000 reach the ceiling of 10000 events. Without that stop, a history that keeps
  // handing out tokens would never finish loading.
  EXPECT_EQ(endless["events"].size(), 10000u);
  EXPECT_TRUE(endless["truncated"].get<bool>());
  EXPECT_EQ(sent("GetExecutionHistory").size(), 10u);
  EXPECT_EQ(refused("get_sfn_execution_history", args({{"arn", execution("garbled")}})), "Could not read the execution history.");
}

TEST_F(SfnCommands, StartIsSentOnceStopNamesItselfRedriveTokensDiffer) {
  // The name is trimmed but the input is not touched. Parsing and writing the input again would
  // lose the outer blanks and turn 1.50 into 1.5.
  Json started = ok("start_sfn_execution", args({{"arn", kMachine}, {"name", " run-7 "}, {"input", " {\"a\": 1.50} "}}));
  EXPECT_EQ(started.dump(), R"({"arn":")" + execution("run-7") + R"(","startedAt":1714568400007})");
  auto starts = sent("StartExecution");
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0]["params"]["input"], " {\"a\": 1.50} ");  // byte for byte
  EXPECT_EQ(starts[0]["params"]["name"], "run-7");
  fake->reset();
  // Five failures are planned so that a retry would fail too and be counted; the single request
  // below shows that a throttled start without a name is not repeated.
  fake->fail_next("StartExecution", "ThrottlingException", 5);
  EXPECT_EQ(refused("start_sfn_execution", args({{"arn", kMachine}, {"name", nullptr}, {"input", "{}"}})),
            "AWS throttled the request to start the execution. Wait a moment and try again.");
  EXPECT_EQ(sent("StartExecution").size(), 1u);
  // A null name is left out of the request altogether, not sent as null or as an empty string.
  EXPECT_FALSE(sent("StartExecution")[0]["params"].contains("name"));

  fake->reset();
  // A cause made only of blanks counts as none, so its key is missing from the first request; the
  // second cause is sent trimmed.
  EXPECT_TRUE(ok("stop_sfn_execution", args({{"arn", execution("run-running")}, {"cause", "  "}})).is_null());
  EXPECT_TRUE(ok("stop_sfn_execution", args({{"arn", execution("run-running")}, {"cause", " user asked "}})).is_null());
  auto stops = sent("StopExecution");
  ASSERT_EQ(stops.size(), 2u);
  for (auto& s : stops) EXPECT_EQ(s["params"]["error"], "Calderix.Stopped");
  EXPECT_FALSE(stops[0]["params"].contains("cause"));
  EXPECT_EQ(stops[1]["params"]["cause"], "user asked");

  EXPECT_TRUE(ok("redrive_sfn_execution", args({{"arn", execution("run-failed")}})).is_null());
  EXPECT_TRUE(ok("redrive_sfn_execution", args({{"arn", execution("run-failed")}})).is_null());
  auto redrives = sent("RedriveExecution");
  ASSERT_EQ(redrives.size(), 2u);
  // Each redrive the user asks for makes a fresh token. With a shared one AWS could take the
  // second request for a repeat of the first.
  EXPECT_NE(redrives[0]["params"]["clientToken"], redrives[1]["params"]["clientToken"]);
  EXPECT_EQ(redrives[0]["params"]["clientToken"].get<std::string>().size(), 36u);
  // The fault is planned after the two good redrives, so it hits the third one.
  fake->fail_next("RedriveExecution", "ExecutionNotRedrivable");
  EXPECT_EQ(refused("redrive_sfn_execution", args({{"arn", execution("run-ok")}})),
            "This execution cannot be redriven. Only failed, timed-out or aborted standard executions less than 14 days old can be.");
}

TEST_F(SfnCommands, ARedriveRetriedByTheClientKeepsItsToken) {
  // Only the first attempt fails, so the client's second one is answered and the command succeeds.
  fake->fault({{"kind", "serverError"}, {"operation", "RedriveExecution"}, {"count", 1}});
  aws::ConfigLoader base = aws::new_config_loader();
  base.http = std::make_shared<aws::HttpClient>(&aws::test::transfer_pool());
  aws::test::RecordedSleeps sleeps;  // the back-off is recorded, not slept
  base.timers.sleep = sleeps.fn();
  // Called directly, not through the harness, because only this way can the test pass in a loader
  // with its own HTTP client and recorded sleeps.
  run_task(sfn::redrive_sfn_execution("test", "", execution("run-failed"), base));
  auto redrives = sent("RedriveExecution");
  ASSERT_EQ(redrives.size(), 2u);
  // The counterpart of the two separate redrives above: within one command the token is made once
  // and reused, which lets AWS recognise the retry.
  EXPECT_EQ(redrives[1]["params"]["clientToken"], redrives[0]["params"]["clientToken"]);
  EXPECT_EQ(sleeps.waits->size(), 1u);
}

// A start without a name carries no idempotency token: after any answer that leaves open whether
// it started an execution it is not sent again, and the user reads so. A named start is safe to
// send again (AWS answers the same name and input with the execution already started), so the
// client retries it, the same name each time; a failure after such a retry is still unknown.
TEST_F(SfnCommands, AStartThatMayHaveRunIsReportedAsUnknownAndANamedOneIsRetriedSafely) {
  const std::string unknown = "The execution may have started; check its executions before starting it again.";
  // A count limits a fault to that many requests. Without one it stays in force until the next
  // reset, which the "every attempt" case uses.
  const Json server_error = {{"kind", "serverError"}, {"status", 500}, {"operation", "StartExecution"}, {"count", 1}};
  const Json exists = {{"kind", "error"}, {"code", "ExecutionAlreadyExists"}, {"operation", "StartExecution"}, {"count", 1}};
  struct Case {
    const char* name;
    // Planned in this order and used up in it: the first attempt meets the first fault, a retry
    // the second.
    std::vector<Json> faults;
    std::optional<std::string> run;  // the execution's name
    // Requests expected at the endpoint, retries included.
    std::size_t sent;
    std::string sentence;  // empty: the start answers
  };
  // The name being taken means two things. On a first attempt it is a plain refusal. After a 500
  // the existing execution may be the very one this start created, so the outcome is reported as
  // unknown. When every attempt fails, three requests go out before the client gives up.
  const std::vector<Case> cases = {
      {"500, no name", {server_error}, std::nullopt, 1, unknown},
      {"503, no name", {{{"kind", "serverError"}, {"operation", "StartExecution"}}}, std::nullopt, 1, unknown},
      {"cut answer, no name", {{{"kind", "cut"}, {"operation", "StartExecution"}}}, std::nullopt, 1, unknown},
      {"500, named", {server_error}, "run-9", 2, ""},
      {"cut answer, named", {{{"kind", "cut"}, {"operation", "StartExecution"}, {"count", 1}}}, "run-9", 2, ""},
      {"500 then the name taken, named", {server_error, exists}, "run-9", 2, unknown},
      {"500 on every attempt, named", {{{"kind", "serverError"}, {"status", 500}, {"operation", "StartExecution"}}}, "run-9",
       3, unknown},
      {"the name taken, named", {exists}, "run-9", 1,
       "An execution with this name already exists. Choose another name or leave it blank."},
  };
  aws::ConfigLoader base = aws::new_config_loader();
  base.http = std::make_shared<aws::HttpClient>(&aws::test::transfer_pool());
  aws::test::RecordedSleeps sleeps;  // the back-off is recorded, not slept
  base.timers.sleep = sleeps.fn();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake->reset();
    for (const Json& f : c.faults) fake->fault(f);
    auto start = sfn::start_sfn_execution(sfn::StartRequest{"test", "", kMachine, c.run, "{}"}, base);
    try {
      sfn::StartedExecution started = run_task(std::move(start));
      // An answer where a sentence was expected fails here; a refusal where an answer was expected
      // fails in the handler, since the text is compared with an empty sentence.
      EXPECT_TRUE(c.sentence.empty()) << "answered";
      EXPECT_EQ(started.arn, execution(*c.run));
    } catch (const UserError& e) {
      EXPECT_EQ(std::string(e.what()), c.sentence);
    }
    const auto starts = sent("StartExecution");
    EXPECT_EQ(starts.size(), c.sent);
    // Checked on every attempt, since a retry under another name, or under none, could start a
    // second execution.
    for (const Json& r : starts) {
      EXPECT_EQ(r["params"].contains("name"), c.run.has_value());
      if (c.run) {
        EXPECT_EQ(r["params"]["name"], *c.run);
      }
    }
  }

  // A stalled answer, waited out by a short idle limit of the transport.
  fake->reset();
  // The answer is held back for 3000 ms against a read limit of 200 ms, so the transport gives up
  // long before it arrives.
  fake->fault({{"kind", "slow"}, {"operation", "StartExecution"}, {"delayMs", 3000}, {"count", 1}});
  base.http = std::make_shared<aws::HttpClient>(&aws::test::transfer_pool(),
                                                aws::HttpSettings{.read_timeout = std::chrono::milliseconds(200)});
  try {
    run_task(sfn::start_sfn_execution(sfn::StartRequest{"test", "", kMachine, std::nullopt, "{}"}, base));
    // Without this the test would pass silently if the start answered and nothing was thrown.
    ADD_FAILURE() << "the start answered";
  } catch (const UserError& e) {
    EXPECT_EQ(std::string(e.what()), unknown);
  }
  EXPECT_EQ(sent("StartExecution").size(), 1u);
}

TEST_F(SfnCommands, AStopOrRedriveWhoseOutcomeIsUnknownSaysSo) {
  aws::ConfigLoader base = aws::new_config_loader();
  base.http = std::make_shared<aws::HttpClient>(&aws::test::transfer_pool());
  aws::test::RecordedSleeps sleeps;
  base.timers.sleep = sleeps.fn();
  // Turns either outcome into a string. "(answered)" equals none of the expected sentences, so an
  // unexpected success fails the comparison.
  auto failure = [](Task<void> task) {
    try {
      run_task(std::move(task));
    } catch (const UserError& e) {
      return std::string(e.what());
    }
    return std::string("(answered)");
  };
  // A stop is not sent again after a 500.
  fake->fault({{"kind", "serverError"}, {"status", 500}, {"operation", "StopExecution"}});
  EXPECT_EQ(failure(sfn::stop_sfn_execution("test", "", execution("run-running"), std::nullopt, base)),
            "The execution may have stopped; check its status before stopping it again.");
  EXPECT_EQ(sent("StopExecution").size(), 1u);
  // A redrive carries its token: every attempt may go, and when all fail the outcome is unknown.
  fake->reset();
  fake->fault({{"kind", "serverError"}, {"status", 500}, {"operation", "RedriveExecution"}});
  EXPECT_EQ(failure(sfn::redrive_sfn_execution("test", "", execution("run-failed"), base)),
            "The execution may have been redriven; check its status before redriving it again.");
  const auto redrives = sent("RedriveExecution");
  // Fatal on purpose: the next line reads index 2, which exists only if all three attempts were
  // made.
  ASSERT_EQ(redrives.size(), 3u);
  EXPECT_EQ(redrives[2]["params"]["clientToken"], redrives[0]["params"]["clientToken"]);
}

}  // namespace sfn_commands_itest
