// The widget pins' refresh against the fake endpoint's CloudWatch world: the first refresh as
// soon as pins are configured, one set of requests per profile and region, the files and the
// statuses in the configured order, an unchanged configuration left running, and clearing.
// Passes beyond the first never come on their own (the interval is scaled to hours).
#include "cloudwatch/widget_pins.hpp"

#include <gtest/gtest.h>

#include "aws/http/http_client.hpp"
#include "core/codec/codec.hpp"
#include "support/aws_profiles.hpp"
#include "support/fake_aws_suite.hpp"
#include "support/fake_shell.hpp"

namespace widget_pins_itest {

using namespace calderix;
using namespace calderix::cloudwatch;
using namespace calderix::testing;

namespace {

// The longest wait for a pass that is expected to come. The check that no pass comes waits 300 ms
// instead.
constexpr auto kPinPassLimit = std::chrono::seconds(20);
// Milliseconds. The manual clock is set to this, so checked_ms and updatedMs can be compared
// exactly.
constexpr std::int64_t kNow = 1768478400000;

const char kPinsConfig[] = "[profile test]\nregion = eu-west-1\n[profile other]\nregion = eu-north-1\n";

// The fields are filled by position, so their order has to match MetricPin. The empty string after
// the id is the label.
MetricPin metric(std::string id, std::string profile, std::string region, std::string name = "CPUUtilization") {
  return MetricPin{std::move(id), "", std::move(profile), std::move(region), "AWS/EC2", std::move(name),
                   {{"InstanceId", "i-0123456789abcdef0"}}, "Average", 300};
}

AlarmPin alarm(std::string id, std::string name, std::string profile = "test", std::string region = "eu-west-1") {
  return AlarmPin{std::move(id), "", std::move(profile), std::move(region), std::move(name)};
}

class WidgetPins : public FakeAwsSuite<WidgetPins> {
 protected:
  // A skip in the base SetUp does not leave this function, so it returns by hand before touching
  // the fake endpoint. TearDown still runs after a skip, and resetting the empty pins there does
  // nothing.
  void SetUp() override {
    FakeAwsSuite::SetUp();
    if (IsSkipped()) return;
    use_aws_profiles(home, kPinsConfig,
                     static_keys("test", "AKIDFAKECW", "fake-secret-key") +
                         static_keys("other", "AKIDFAKECW", "fake-secret-key"),
                     fake().url());
    ::setenv("CALDERIX_WIDGETS_DIR", (widgets.path() / "widgets").c_str(), 1);
    clock.set_wall(std::chrono::system_clock::time_point(std::chrono::milliseconds(kNow)));
    WidgetPinsOptions options;
    options.clock = &clock;
    // Stretches the pins' second to an hour: an interval of 300 becomes 300 hours, so the passes
    // counted in these tests come from configure alone.
    options.second = std::chrono::hours(1);
    // One client is shared by the loaders handed out below. The lambda holds its own reference, so
    // the client lives as long as the options that keep the loader. It points into the runtime's
    // blocking pool, so the runtime has to outlive it.
    auto http = std::make_shared<aws::HttpClient>(&runtime.blocking_pool());
    options.loader = [http] {
      aws::ConfigLoader base = aws::new_config_loader();
      base.http = http;
      return base;
    };
    // Built last, when the profiles, the widgets folder and the clock are in place.
    pins.emplace(runtime, shell, options);
  }
  void TearDown() override {
    // The pins go first, while the profiles and the widgets folder they work with are still set.
    pins.reset();
    forget_aws_profiles();
    ::unsetenv("CALDERIX_WIDGETS_DIR");
  }

  // An accepted configuration returns no sentence. The assertion leaves this helper alone, so
  // after a refusal the test is marked failed but runs on.
  void configure(WidgetPinsConfig config) { ASSERT_EQ(pins->configure(std::move(config)), std::nullopt); }
  Json file(const char* name) const { return Json::parse(read_file(widgets.path() / "widgets" / name)); }
  // Lists the CloudWatch requests the endpoint has logged, as "operation@region". Entries of other
  // services, or without a service, are left out.
  std::vector<std::string> operations() const {
    std::vector<std::string> out;
    for (const Json& r : fake().requests()) {
      if (r.value("service", "") == "monitoring") out.push_back(r.value("operation", "") + "@" + r.value("region", ""));
    }
    return out;
  }

  TempHome home;
  TempDir widgets;
  Runtime runtime{Runtime::Options{2, 2}};
  FakeShell shell;
  ManualClock clock;
  // Declared after the runtime, shell and clock it refers to, so it is destroyed before them. It
  // is optional because SetUp must prepare the environment before building it.
  std::optional<WidgetPinsState> pins;
};

}  // namespace

TEST_F(WidgetPins, TheFirstRefreshFetchesEachProfileAndRegionOnce) {
  // Six pins in two groups: five for test in eu-west-1 and one for other in eu-north-1. Alarms and
  // metrics are mixed, and A-cpu is pinned twice, to show that neither adds requests.
  configure({{alarm("a1", "A-cpu"), metric("m1", "other", "eu-north-1"), alarm("a2", "composite-web"),
              alarm("a3", "deleted"), metric("m2", "test", "eu-west-1", "NetworkIn"), alarm("a4", "A-cpu")},
             300});
  ASSERT_TRUE(pins->wait_for_passes(1, kPinPassLimit));
  const auto ops = operations();
  // one DescribeAlarms and one GetMetricData for test, only GetMetricData for the metric-only group
  EXPECT_EQ(std::count(ops.begin(), ops.end(), "DescribeAlarms@eu-west-1"), 1) << fake().requests().dump();
  EXPECT_EQ(std::count(ops.begin(), ops.end(), "GetMetricData@eu-west-1"), 1);
  EXPECT_EQ(std::count(ops.begin(), ops.end(), "GetMetricData@eu-north-1"), 1);
  EXPECT_EQ(std::count(ops.begin(), ops.end(), "DescribeAlarms@eu-north-1"), 0);

  const auto status = pins->status();
  ASSERT_EQ(status.size(), 6u);
  // Fetching goes by group, yet the statuses follow the configuration, with m1 between two alarms
  // of the other group.
  const char* ids[] = {"a1", "m1", "a2", "a3", "m2", "a4"};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(status[i].id, ids[i]);
  EXPECT_EQ(status[0].state, "ALARM");
  EXPECT_NE(status[0].latest, std::nullopt) << "the alarm's metric is charted";
  EXPECT_EQ(status[2].state, "ALARM");
  EXPECT_EQ(status[2].latest, std::nullopt) << "a composite alarm has no metric";
  EXPECT_EQ(status[3].error, "Not found in test · eu-west-1. It may have been deleted or renamed.");
  EXPECT_EQ(status[4].error, std::nullopt);
  EXPECT_EQ(status[0].checked_ms, kNow);

  const Json metrics = file("metrics.json");
  // The pins are split by kind over two files, each keeping the configured order, so m2 is at
  // index 1 here and a4 at index 3 among the alarms.
  ASSERT_EQ(metrics["pins"].size(), 2u);
  EXPECT_EQ(metrics["pins"][0]["id"], "m1");
  EXPECT_EQ(metrics["pins"][1]["unit"], nullptr);
  EXPECT_EQ(metrics["intervalSeconds"], 300);
  const Json alarms = file("alarm-pins.json");
  ASSERT_EQ(alarms["pins"].size(), 4u);
  EXPECT_EQ(alarms["pins"][3]["id"], "a4");
  EXPECT_EQ(alarms["pins"][0]["threshold"], 80.0);
  // period 300: five hours back, one point per period at most
  EXPECT_LE(alarms["pins"][0]["points"].size(), 60u);
  // Five hours at 300 s hold 60 points. One fewer is allowed for.
  EXPECT_GE(alarms["pins"][0]["points"].size(), 59u);
  // One event covers the whole pass, not one for each group.
  EXPECT_EQ(shell.events_named("widget-pins-status").size(), 1u);
}

TEST_F(WidgetPins, TheSameConfigurationKeepsTheTaskAnotherRestartsIt) {
  const WidgetPinsConfig config{{metric("m1", "test", "eu-west-1")}, 900};
  configure(config);
  ASSERT_TRUE(pins->wait_for_passes(1, kPinPassLimit));
  configure(config);
  // A restart would run a pass at once, so none within this wait shows that the running task was
  // kept.
  EXPECT_FALSE(pins->wait_for_passes(2, std::chrono::milliseconds(300)));
  WidgetPinsConfig longer = config;
  longer.interval_seconds = 1800;
  configure(longer);
  // The count goes on across restarts: this is the first pass of the new task but the second of
  // the pins.
  ASSERT_TRUE(pins->wait_for_passes(2, kPinPassLimit));
  EXPECT_EQ(file("metrics.json")["intervalSeconds"], 1800);

  // refused: nothing changes
  EXPECT_EQ(pins->configure({{metric("m1", "test", "eu-west-1")}, 600}),
            "Choose a refresh interval of 5, 15 or 30 minutes.");
  EXPECT_EQ(pins->status().size(), 1u);

  // Clearing has to be finished when configure returns, as the checks that follow do not wait. The
  // files are rewritten rather than removed, with an interval of 0 instead of the 300 given here.
  configure({{}, 300});
  EXPECT_TRUE(pins->status().empty());
  EXPECT_EQ(shell.events_named("widget-pins-status").back().payload, Json::array());
  const std::string empty = R"({"schemaVersion":1,"updatedMs":1768478400000,"intervalSeconds":0,"pins":[]})";
  EXPECT_EQ(read_file(widgets.path() / "widgets" / "metrics.json"), empty);
  EXPECT_EQ(read_file(widgets.path() / "widgets" / "alarm-pins.json"), empty);
}

// The profile's credentials are access keys: every pin of it names the step for them, and none
// offers a sign-in (which does not mend keys).
TEST_F(WidgetPins, ExpiredCredentialsMarkEveryPinOfTheProfile) {
  // Must come before configure, which starts the first refresh.
  fake().control("POST", "/monitoring/expire", {{"accessKeyId", "AKIDFAKECW"}});
  configure({{alarm("a1", "A-cpu"), metric("m1", "test", "eu-west-1")}, 300});
  ASSERT_TRUE(pins->wait_for_passes(1, kPinPassLimit));
  const std::string keys =
      "AWS profile 'test' is not authenticated: AWS did not accept its access keys (expired or not valid). Update "
      "them with `aws configure --profile test`, then try again.";
  for (const WidgetPinStatus& s : pins->status()) {
    EXPECT_FALSE(s.auth_expired) << s.id;
    EXPECT_EQ(s.error, keys) << s.id;
    EXPECT_EQ(s.latest, std::nullopt);
  }
  // No earlier pass succeeded, so there is no kept data to show: the state is null, and the reason
  // is an empty string rather than null.
  const Json a = file("alarm-pins.json")["pins"][0];
  EXPECT_EQ(a["state"], nullptr);
  EXPECT_EQ(a["reason"], "");
  EXPECT_EQ(a["authExpired"], false);
  EXPECT_EQ(a["error"], keys);
}

}  // namespace widget_pins_itest
