// The alarm watch against the fake endpoint's CloudWatch world: passes driven by wake-ups (the
// interval is scaled to never come), a manual clock for the pass times, a FakeShell recording
// notices and events, and the widget folder in a temporary directory.
#include "cloudwatch/alarm_watch.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

#include "aws/http/http_client.hpp"
#include "core/codec/codec.hpp"
#include "support/aws_profiles.hpp"
#include "support/fake_aws_suite.hpp"
#include "support/fake_shell.hpp"
#include "support/run_task.hpp"

namespace alarm_watch_itest {

using namespace calderix;
using namespace calderix::cloudwatch;
using namespace calderix::testing;

namespace {

// Upper bound for a wait that should succeed. A wait ends as soon as its pass is in, so a large
// value costs time only when a test fails.
constexpr auto kLimit = std::chrono::seconds(20);

// The region of each profile matters: an empty target region falls back to it, noregion has none
// to fall back to, and dev and ops share one session so that a single expiry hits both.
const char kWatchConfig[] =
    "[profile test]\nregion = eu-west-1\n[profile other]\nregion = eu-north-1\n[profile noregion]\n"
    // dev and ops sign in through the SSO session corp, which has no cached token.
    "[profile dev]\nregion = eu-west-1\nsso_session = corp\nsso_account_id = 111122223333\nsso_role_name = Dev\n"
    "[profile ops]\nregion = eu-west-1\nsso_session = corp\nsso_account_id = 111122223333\nsso_role_name = Ops\n"
    "[sso-session corp]\nsso_start_url = https://corp.awsapps.com/start\nsso_region = eu-west-1\n";

// Fixture with one watch wired to the fake endpoint, a recording shell, a fixed clock and a
// temporary widget folder. Tests configure targets, change alarm states in the fake, run passes
// one at a time and then compare three outputs: the status, the notices and events, and the JSON
// file.
class AlarmWatch : public FakeAwsSuite<AlarmWatch> {
 protected:
  void SetUp() override {
    FakeAwsSuite::SetUp();
    // A skip in the base SetUp returns from that function alone, so this one has to stop too
    // before it touches the endpoint.
    if (IsSkipped()) return;
    use_aws_profiles(home, kWatchConfig,
                     static_keys("test", "AKIDFAKECW", "fake-secret-key") +
                         static_keys("other", "AKIDFAKECW", "fake-secret-key") +
                         static_keys("noregion", "AKIDFAKECW", "fake-secret-key"),
                     fake().url());
    ::setenv("CALDERIX_WIDGETS_DIR", (widgets.path() / "widgets").c_str(), 1);
    // The clock stays at this value, so checked_ms and updatedMs can be compared as exact numbers.
    clock.set_wall(std::chrono::system_clock::time_point(std::chrono::milliseconds(1768478400000)));
    AlarmWatchOptions options;
    options.clock = &clock;
    // With a second stretched to an hour, an interval of 60 lasts 60 hours, far beyond any wait in
    // these tests.
    options.timers.second = std::chrono::hours(1);  // passes come from wake-ups only
    options.timers.sso = {std::chrono::milliseconds(5), std::chrono::milliseconds(5)};
    // One HTTP client is shared by all configurations the loader makes. The lambda holds it by
    // shared_ptr, so it lives as long as any copy of the loader.
    auto http = std::make_shared<aws::HttpClient>(&runtime.blocking_pool());
    options.loader = [http] {
      aws::ConfigLoader base = aws::new_config_loader();
      base.http = http;
      return base;
    };
    // Built last, after the profiles, the widget folder variable and the options it depends on are
    // in place.
    watch.emplace(runtime, shell, options);
  }
  void TearDown() override {
    // The watch goes first, while its profiles and widget folder are still set. Both are
    // process-wide state, so they are cleared for the tests that follow.
    watch.reset();
    forget_aws_profiles();
    ::unsetenv("CALDERIX_WIDGETS_DIR");
  }

  // An empty region means the profile's own region, and with both name lists left empty the firing
  // alarms of the region are reported unfiltered.
  static WatchTarget target(std::string profile, std::string region = "") {
    return WatchTarget{std::move(profile), std::move(region), {}, {}};
  }
  // nullopt means accepted; a refusal comes back as a sentence. The ASSERT leaves this helper
  // only, so after a refusal the test records a failure but runs on.
  void configure(std::vector<WatchTarget> targets, std::uint64_t interval = 60) {
    ASSERT_EQ(watch->configure({std::move(targets), interval}), std::nullopt);
  }
  // Runs one more pass and waits for it.
  void pass() {
    // Counts the pass before waiting for it: after the first pass `passes` is 1, so this waits for
    // 2. A test that calls pass() must first have waited for the first pass with ++passes, or the
    // two counts drift apart.
    watch->wake();
    ASSERT_TRUE(watch->wait_for_passes(++passes, kLimit)) << "pass " << passes;
  }
  // The reason is built from name and state, so a notice body can be predicted: b-disk in ALARM
  // gives "b-disk is ALARM".
  void set_state(const std::string& name, const std::string& state, const std::string& region = "eu-west-1") {
    fake().control("POST", "/monitoring/state",
                   {{"region", region}, {"name", name}, {"state", state}, {"reason", name + " is " + state}});
  }
  std::vector<std::string> titles() const {
    std::vector<std::string> out;
    for (const auto& n : shell.notifications()) out.push_back(n.title);
    return out;
  }
  // Read anew on each call, so the result is what the latest pass wrote.
  Json widget_file() const { return Json::parse(read_file(widgets.path() / "widgets" / "alarms.json")); }

  TempHome home;
  TempDir widgets;
  Runtime runtime{Runtime::Options{2, 2}};
  FakeShell shell;
  ManualClock clock;
  // Declared after the runtime, shell and clock it refers to, so it is destroyed before them even
  // if TearDown did not run.
  std::optional<AlarmWatchState> watch;
  std::uint64_t passes = 0;
};

std::vector<std::string> alarm_names(const AlarmWatchTargetStatus& s) {
  std::vector<std::string> out;
  for (const auto& a : s.alarms) out.push_back(a.name);
  return out;
}

}  // namespace

TEST_F(AlarmWatch, NotifiesOnlyAlarmsNewSinceThePreviousCheck) {
  configure({target("test")});
  ASSERT_TRUE(watch->wait_for_passes(++passes, kLimit));  // the first pass runs at once
  auto status = watch->status();
  ASSERT_EQ(status.size(), 1u);
  ASSERT_EQ(status[0].error, std::nullopt) << fake().requests().dump();
  EXPECT_EQ(status[0].region, "eu-west-1");
  // Composite alarms count like metric alarms, and names differing only in case stay separate.
  EXPECT_EQ(alarm_names(status[0]), (std::vector<std::string>{"A-cpu", "a-cpu", "composite-web"}));
  EXPECT_EQ(status[0].checked_ms, 1768478400000);
  EXPECT_TRUE(titles().empty()) << "the first pass only records";
  EXPECT_EQ(widget_file()["firing"], 3);
  EXPECT_EQ(shell.events_named("alarm-watch-status").size(), 1u);

  // Starts to fire after the first pass, so the second pass finds one new name. A single alarm is
  // named in the title, with place and reason in the body.
  set_state("b-disk", "ALARM");
  pass();
  ASSERT_EQ(titles(), (std::vector<std::string>{"ALARM · b-disk"}));
  EXPECT_EQ(shell.notifications()[0].body, "test · eu-west-1\nb-disk is ALARM");

  pass();  // still firing: nothing new
  set_state("A-cpu", "OK");
  // The watch compares what fires at two checks and not what happened between them, so this round
  // trip leaves A-cpu in both sets and posts nothing.
  set_state("A-cpu", "ALARM");  // stopped and fired again between two checks
  pass();
  EXPECT_EQ(titles().size(), 1u);

  // Four new alarms in one pass share one notice: the title gives the count, the body names the
  // first and counts the other 3. b-disk stopping in the same pass adds no notice.
  for (const char* n : {"n1", "n2", "n3", "n4"}) set_state(n, "ALARM");
  set_state("b-disk", "OK");
  pass();
  ASSERT_EQ(titles().size(), 2u);
  EXPECT_EQ(titles()[1], "4 alarms tripped");
  EXPECT_EQ(shell.notifications()[1].body, "n1 and 3 more · test · eu-west-1");

  // a click raises the main window and opens the first alarm
  shell.click_notification(1);
  const auto opened = shell.events_named("alarm-open");
  ASSERT_EQ(opened.size(), 1u);
  // The payload carries the resolved region, although the target was configured with an empty one.
  EXPECT_EQ(opened[0].payload.dump(), R"({"profile":"test","region":"eu-west-1","name":"n1"})");
  const auto ops = shell.window_ops();
  ASSERT_EQ(ops.size(), 3u);
  EXPECT_EQ(ops[0].second, WindowOp::Show);
  EXPECT_EQ(ops[2].second, WindowOp::Focus);
}

TEST_F(AlarmWatch, AWakeUpDuringAPassGivesExactlyOneMorePass) {
  // A count of 1 slows the first DescribeAlarms alone. The 400 ms keep the first pass open long
  // enough for the wake-ups below; the second pass runs at full speed.
  fake().fault({{"kind", "slow"}, {"service", "monitoring"}, {"operation", "DescribeAlarms"}, {"count", 1},
                {"delayMs", 400}});
  configure({target("test")});
  // Wake-ups given before the first pass starts are answered by that pass; these come once it
  // has asked AWS, and must not be lost while it runs.
  const auto until = std::chrono::steady_clock::now() + kLimit;
  // The recorded request is the sign that the pass is under way. Waking earlier would let the
  // first pass absorb the wake-ups, and the second would never come.
  while (fake().requests().dump().find("DescribeAlarms") == std::string::npos) {
    ASSERT_LT(std::chrono::steady_clock::now(), until) << "the first pass never asked for alarms";
    std::this_thread::yield();
  }
  // A zero limit asks without waiting.
  EXPECT_FALSE(watch->wait_for_passes(1, std::chrono::milliseconds(0))) << "the slow answer holds the first pass";
  // Three wake-ups merge into one pending pass, so the total is 2 and not 4.
  for (int i = 0; i < 3; ++i) watch->wake();  // while the first pass waits for AWS
  ASSERT_TRUE(watch->wait_for_passes(2, kLimit));
  // Allows 300 ms for a third pass that must not come.
  EXPECT_FALSE(watch->wait_for_passes(3, std::chrono::milliseconds(300)));
}

TEST_F(AlarmWatch, AnExpiredSsoSessionGivesOneNoticeForAllItsProfiles) {
  // Three targets depend on the session, but dev is watched in two regions, so the notice names it
  // once: "dev, ops".
  configure({target("dev"), target("dev", "us-east-1"), target("ops"), target("test")});
  ASSERT_TRUE(watch->wait_for_passes(++passes, kLimit));
  auto status = watch->status();
  ASSERT_EQ(status.size(), 4u);
  EXPECT_TRUE(status[0].auth_expired);
  EXPECT_EQ(status[1].region, "us-east-1");
  EXPECT_FALSE(status[3].auth_expired);
  ASSERT_EQ(titles(), (std::vector<std::string>{"Alarm watch paused · AWS sign-in expired"}));
  EXPECT_EQ(shell.notifications()[0].body,
            "The SSO session 'corp' expired, so alarms for dev, ops are not being checked. Click to sign in again.");
  const Json file = widget_file();
  // Expiry and failure are separate flags in the file: an expired target has failed false.
  EXPECT_EQ(file["targets"][0].dump(),
            R"({"profile":"dev","region":"","firing":0,"authExpired":true,"failed":false})");
  // The fourth target uses access keys and is still checked in the same pass.
  EXPECT_EQ(file["targets"][3]["firing"], 3);
  pass();
  EXPECT_EQ(titles().size(), 1u) << "the same expiry is told once";
}

TEST_F(AlarmWatch, ExpiredKeysBetweenPassesAndOtherFailures) {
  configure({target("test"), target("noregion"), target("other")});
  ASSERT_TRUE(watch->wait_for_passes(++passes, kLimit));
  // All three profiles use this key, so test and other fail together. b-disk starts to fire while
  // nobody can see it.
  fake().control("POST", "/monitoring/expire", {{"accessKeyId", "AKIDFAKECW"}});
  set_state("b-disk", "ALARM");
  pass();
  auto status = watch->status();
  ASSERT_EQ(status.size(), 3u);
  // The profiles' credentials are access keys: signing in does not mend them, so the status
  // names the step for the keys and no sign-in notice is posted.
  EXPECT_FALSE(status[0].auth_expired);
  EXPECT_EQ(status[0].error,
            "AWS profile 'test' is not authenticated: AWS did not accept its access keys (expired or not valid). "
            "Update them with `aws configure --profile test`, then try again.");
  // A failed check shows no alarms and no region, but the names from the last good check are kept
  // for the comparison after recovery.
  EXPECT_TRUE(status[0].alarms.empty());
  EXPECT_EQ(status[0].region, "");
  EXPECT_EQ(widget_file()["targets"][0]["failed"], true);
  EXPECT_EQ(status[1].error, "This AWS profile has no default region. Choose a region first.");
  EXPECT_FALSE(status[1].auth_expired);
  EXPECT_EQ(widget_file()["targets"][1]["failed"], true);
  EXPECT_EQ(titles(), std::vector<std::string>{}) << "no sign-in notice for keys";

  // back: only alarms not firing at the last successful check are new
  fake().control("POST", "/monitoring/expire", {{"accessKeyId", "AKIDFAKECW"}, {"expired", false}});
  pass();
  ASSERT_FALSE(titles().empty());
  // Three alarms were known before the failure. Had that list been lost, the title would read "4
  // alarms tripped" instead of naming b-disk.
  EXPECT_EQ(titles().back(), "ALARM · b-disk");
  EXPECT_EQ(watch->status()[0].region, "eu-west-1");
  EXPECT_EQ(watch->status()[2].alarms.size(), 0u);
}

TEST_F(AlarmWatch, ConfigurationChecksAndStop) {
  std::vector<WatchTarget> many(101, target("test"));
  // The limit applies to the list as given: these 101 equal targets are refused although
  // neighbouring duplicates would fold into one.
  EXPECT_EQ(watch->configure({many, 60}), "Watch at most 100 profile and region pairs.");
  many.pop_back();
  struct Case {
    std::function<void(WatchTarget&)> edit;
    bool ok;
  };
  // Values on both sides of each limit: 1000 names per list pass and 1001 do not, a name of 255
  // characters passes and 256 do not, and an empty name is refused.
  const Case cases[] = {
      {[](WatchTarget& t) { t.alarm_names.assign(1000, "a"); }, true},
      {[](WatchTarget& t) { t.alarm_names.assign(1001, "a"); }, false},
      {[](WatchTarget& t) { t.excluded_names.assign(1001, "a"); }, false},
      {[](WatchTarget& t) { t.alarm_names = {std::string(255, 'a')}; }, true},
      {[](WatchTarget& t) { t.alarm_names = {std::string(256, 'a')}; }, false},
      {[](WatchTarget& t) { t.excluded_names = {""}; }, false},
  };
  for (const Case& c : cases) {
    WatchTarget t = target("other");
    c.edit(t);
    const auto refusal = watch->configure({{t}, 60});
    EXPECT_EQ(refusal, c.ok ? std::nullopt : std::optional<std::string>("The alarm list is not valid."));
  }
  // neighbouring duplicates go; the interval is clamped
  const std::pair<std::uint64_t, std::uint64_t> intervals[] = {{0, 30}, {10000, 3600}};
  for (const auto& [given, applied] : intervals) {
    configure({});  // no pass of an earlier watcher is published after this
    // The accepted cases above ran an unknown number of passes, so the wait counts from the
    // watch's own total and not from the fixture's counter.
    const std::uint64_t before = watch->passes();
    // test, test, other, test becomes test, other, test. The last one stays because its neighbour
    // differs, hence 3.
    configure({target("test"), target("test"), target("other"), target("test")}, given);
    ASSERT_TRUE(watch->wait_for_passes(before + 1, kLimit));
    EXPECT_EQ(watch->status().size(), 3u);
    EXPECT_EQ(widget_file()["intervalSeconds"], applied);
  }
  // An empty list stops the watch, and this shows everywhere: empty status, an event with an empty
  // array, and a file in state notWatching with interval 0.
  configure({});
  EXPECT_TRUE(watch->status().empty());
  EXPECT_EQ(shell.events_named("alarm-watch-status").back().payload, Json::array());
  EXPECT_EQ(read_file(widgets.path() / "widgets" / "alarms.json"),
            R"({"schemaVersion":1,"state":"notWatching","updatedMs":1768478400000,"intervalSeconds":0,"firing":0,"targets":[],"topAlarms":[]})");
}

TEST_F(AlarmWatch, ARegionWithoutAlarmsIsWatchedWithNothingFiring) {
  configure({target("other")});
  ASSERT_TRUE(watch->wait_for_passes(++passes, kLimit));
  // No alarms is a good result and not a failure: the state is watching, and the region is filled
  // in from the profile.
  EXPECT_EQ(read_file(widgets.path() / "widgets" / "alarms.json"),
            R"({"schemaVersion":1,"state":"watching","updatedMs":1768478400000,"intervalSeconds":60,"firing":0,)"
            R"("targets":[{"profile":"other","region":"eu-north-1","firing":0,"authExpired":false,"failed":false}],"topAlarms":[]})");
}

TEST_F(AlarmWatch, TestNotificationRaisesTheWindowOnly) {
  // Works with no target configured; nullopt means the notice was shown.
  EXPECT_EQ(run_task(runtime, watch->test_notification()), std::nullopt);
  ASSERT_EQ(titles(), (std::vector<std::string>{"Calderix alarm notifications are on"}));
  shell.click_notification(0);
  // The same three window steps as for an alarm notice, but no alarm to open.
  EXPECT_EQ(shell.window_ops().size(), 3u);
  EXPECT_TRUE(shell.events_named("alarm-open").empty());
}

}  // namespace alarm_watch_itest
