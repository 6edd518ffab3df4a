// The permissions cache: its file, the reuse window, refusals charged to the request's own
// profile and region, and forgetting a profile.
#include <gtest/gtest.h>

#include <fstream>

#include "aws/iam_actions.hpp"
#include "aws/permissions_cache.hpp"
#include "core/json/json.hpp"
#include "support/temp_home.hpp"

namespace permissions_cache_test {

using namespace calderix;
using namespace calderix::aws;
using calderix::testing::read_file;
using calderix::testing::TempDir;

namespace {

// Drives the cache with a hand-moved clock and a temporary file, and checks what it returns, saves
// and announces. A report is stored under a profile and the region text of the request; that pair
// maps to an entry key made of account, principal and the same region text. Several profiles can
// therefore share one entry, and its refusals and removal are shared too. Lookups by profile go
// through the mapping, while `fresh` and `forget_denied` take the entry key itself. This constant
// is the clock's starting time in milliseconds since the Unix epoch.
constexpr std::int64_t kStart = 1'750'000'000'000;

// Builds a report with each probed action allowed. The profile stays "dev" and the region
// "eu-west-1" whatever the report is later stored under, so a report stored with an empty region
// counts as one that resolved to eu-west-1.
PermissionReport report_of(std::string account, std::string principal, std::uint64_t at) {
  PermissionReport r;
  r.profile = "dev";
  r.account = std::move(account);
  r.principal = std::move(principal);
  r.region = "eu-west-1";
  r.checked_at = at;
  r.source = "simulator";
  for (const auto& a : probed_actions()) r.actions[a.name] = {ActionState::Allowed, a.write, std::nullopt};
  return r;
}

class PermissionsCacheTest : public ::testing::Test {
 protected:
  // Each call gives a new cache over the same file and clock, which is how a test imitates a
  // restart. The cache keeps a pointer to `clock` and a callback into `events`, so it must not
  // outlive the fixture.
  PermissionsCache make() {
    return PermissionsCache({.file = file, .clock = &clock, .emit_denied = [this](const Json& p) { events.push_back(p); }});
  }
  void write_file(std::string_view text) { std::ofstream(file, std::ios::binary) << text; }

  TempDir dir;
  // Initialised from `dir`, which therefore has to be declared first.
  std::filesystem::path file = dir / "permissions-cache.json";
  ManualClock clock{std::chrono::system_clock::time_point(std::chrono::milliseconds(kStart))};
  std::vector<Json> events;
};

TEST_F(PermissionsCacheTest, StoresInTheFileAndReadsItBack) {
  auto cache = make();
  cache.store("dev", "", report_of("A", "arn:aws:iam::A:role/Admin", kStart));
  const std::string text = read_file(file);
  // The entry key ends in '|' because the requested region was empty; the resolved region
  // eu-west-1 appears in the report but not in the key. The mapping key "dev|" is formed the same
  // way.
  EXPECT_TRUE(text.starts_with(R"({"version":1,"entries":{"A|arn:aws:iam::A:role/Admin|":{"profile":"dev",)")) << text;
  EXPECT_NE(text.find(R"("profiles":{"dev|":"A|arn:aws:iam::A:role/Admin|"})"), std::string::npos);

  // A second cache has nothing in memory from the first, so what it returns must have come from
  // the file.
  auto again = make();
  auto got = again.get_report("dev", "");
  ASSERT_TRUE(got);
  EXPECT_EQ(write_permission_report(*got), write_permission_report(report_of("A", "arn:aws:iam::A:role/Admin", kStart)));
  EXPECT_FALSE(again.get_report("dev", "eu-west-1"));
}

TEST_F(PermissionsCacheTest, ReportJsonKeepsItsKeyOrderAndLeavesOutNone) {
  auto r = report_of("A", "P", 5);
  // The actions are given with s3 first but written with ec2 first, so the output is ordered by
  // name and not by insertion. The missing reason of the ec2 action leaves no key behind.
  r.actions = {{"s3:GetObject", {ActionState::Limited, false, "Not allowed on every resource; it may work on some."}},
               {"ec2:StopInstances", {ActionState::Allowed, true, std::nullopt}}};
  EXPECT_EQ(write_permission_report(r),
            R"({"profile":"dev","account":"A","principal":"P","region":"eu-west-1","checkedAt":5,"source":"simulator",)"
            R"("needsSignIn":false,"stale":false,"actions":{"ec2:StopInstances":{"state":"allowed","write":true},)"
            R"("s3:GetObject":{"state":"limited","write":false,"reason":"Not allowed on every resource; it may work on some."}}})");
  // Once set, the optional keys take fixed places: `unavailableReason` directly after `source`,
  // and `deniedAt` directly after `stale`.
  r.unavailable_reason = "why";
  r.denied_at = 7;
  EXPECT_NE(write_permission_report(r).find(R"("source":"simulator","unavailableReason":"why","needsSignIn")"), std::string::npos);
  EXPECT_NE(write_permission_report(r).find(R"("stale":false,"deniedAt":7,"actions")"), std::string::npos);
}

TEST_F(PermissionsCacheTest, ABadFileStartsEmptySilentlyAndIsReplacedAtTheNextSave) {
  const std::string good = R"({"version":1,"entries":{},"profiles":{"dev|":"A|P|"}})";
  // A file that must load although `needsSignIn`, `stale` and the action's `reason` are absent and
  // `unavailableReason` is null. The other cases are refused as a whole, so one bad report or
  // state costs the complete file and not just its entry.
  const std::string entry =
      R"({"version":1,"entries":{"A|P|":{"profile":"dev","account":"A","principal":"P","region":"r","checkedAt":)" +
      std::to_string(kStart) +
      R"(,"source":"simulator","unavailableReason":null,"actions":{"s3:GetObject":{"state":"denied","write":false,"observedAt":3}}}},"profiles":{"dev|":"A|P|"}})";
  struct Case {
    std::string name, text;
    bool loads;
  };
  const std::vector<Case> cases = {
      {"entry with optional keys absent or null", entry, true},
      {"version 2", R"({"version":2,"entries":{},"profiles":{}})", false},
      {"trailing text", entry + " x", false},
      {"not JSON", "{", false},
      {"profiles missing", R"({"version":1,"entries":{}})", false},
      {"a report without actions", R"({"version":1,"entries":{"A|P|":{"profile":"dev"}},"profiles":{}})", false},
      {"an unknown state", good.substr(0, 0) + R"({"version":1,"entries":{"A|P|":{"profile":"dev","account":"A","principal":"P","region":"r","checkedAt":1,"source":"simulator","actions":{"x":{"state":"maybe","write":false}}}},"profiles":{"dev|":"A|P|"}})", false},
  };
  for (const auto& c : cases) {
    write_file(c.text);
    auto loaded = load_permissions_cache(file);
    EXPECT_EQ(!loaded.entries.empty(), c.loads) << c.name;
    EXPECT_EQ(read_file(file), c.text) << c.name << ": loading never writes";
  }
  // The rejected file stays on disk until something is stored. Reading one entry back afterwards
  // shows that the save wrote the current version over version 2.
  write_file(R"({"version":2,"entries":{},"profiles":{}})");
  auto cache = make();
  EXPECT_FALSE(cache.get_report("dev", ""));
  cache.store("dev", "", report_of("A", "P", kStart));
  EXPECT_EQ(load_permissions_cache(file).entries.size(), 1u);
}

TEST_F(PermissionsCacheTest, UnwritableFolderKeepsTheChangeInMemory) {
  // The parent folder does not exist, so the save cannot succeed, yet `store` must not throw and
  // the report must remain readable. `emit_denied` is left unset here.
  PermissionsCache cache({.file = dir / "missing-folder" / "permissions-cache.json", .clock = &clock});
  cache.store("dev", "", report_of("A", "P", kStart));
  EXPECT_TRUE(cache.get_report("dev", ""));
}

TEST_F(PermissionsCacheTest, NotStoredWithoutAccountOrWhenSignInIsNeeded) {
  auto cache = make();
  auto signed_out = report_of("A", "P", kStart);
  signed_out.needs_sign_in = true;
  cache.store("dev", "", signed_out);
  cache.store("dev", "", report_of("", "P", kStart));
  EXPECT_FALSE(cache.get_report("dev", ""));
  // Neither call may save, not even an empty cache: the file would exist if one had.
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(PermissionsCacheTest, FreshForLessThanADayThenStale) {
  auto cache = make();
  cache.store("dev", "", report_of("A", "P", kStart));
  // The window is open at its end: at 86,399,999 ms the report is still fresh, and one millisecond
  // later, at exactly 24 hours, it is stale. `stale` is worked out when the report is read, since
  // nothing is stored in between.
  clock.advance(std::chrono::hours(24) - std::chrono::milliseconds(1));
  EXPECT_TRUE(cache.fresh("A|P|"));
  EXPECT_FALSE(cache.get_report("dev", "")->stale);
  clock.advance(std::chrono::milliseconds(1));
  EXPECT_FALSE(cache.fresh("A|P|"));
  EXPECT_TRUE(cache.get_report("dev", "")->stale);
}

TEST_F(PermissionsCacheTest, RefusalsAreChargedToTheRequestsOwnProfileAndRegion) {
  auto cache = make();
  cache.store("dev", "", report_of("A", "P", kStart));
  cache.store("ops", "eu-west-1", report_of("B", "Q", kStart));

  struct Case {
    std::string service;
    std::optional<std::string> operation;
    std::string profile, region;
    Json event;  // null: none sent
  };
  // "getobject" shows that operations match without regard to case and are announced under the
  // action's proper name. The monitoring service is announced as cloudwatch. An operation that is
  // unknown or matches no action still sends an event, with a null action, even for a profile that
  // was never checked. The last three send nothing; the final one has no profile to charge.
  const std::vector<Case> cases = {
      {"s3", "getobject", "dev", "", {{"profile", "dev"}, {"region", ""}, {"service", "s3"}, {"action", "s3:GetObject"}}},
      {"ec2", "StopInstances", "ops", "eu-west-1",
       {{"profile", "ops"}, {"region", "eu-west-1"}, {"service", "ec2"}, {"action", "ec2:StopInstances"}}},
      {"monitoring", "PutMetricData", "dev", "",
       {{"profile", "dev"}, {"region", ""}, {"service", "cloudwatch"}, {"action", nullptr}}},
      {"ec2", std::nullopt, "never-checked", "us-east-1",
       {{"profile", "never-checked"}, {"region", "us-east-1"}, {"service", "ec2"}, {"action", nullptr}}},
      {"sts", "AssumeRole", "dev", "", nullptr},
      {"iam", "PassRole", "dev", "", nullptr},
      {"s3", "GetObject", "", "", nullptr},
  };
  for (const auto& c : cases) {
    events.clear();
    // Gives each refusal its own time, so the assertions on `denied_at` can tell which one was
    // recorded.
    clock.advance(std::chrono::seconds(1));
    cache.record_denied_action({c.service, c.operation, {c.profile, c.region}});
    if (c.event.is_null()) {
      EXPECT_TRUE(events.empty()) << c.service;
    } else {
      ASSERT_EQ(events.size(), 1u) << c.service;
      EXPECT_EQ(events[0].dump(), c.event.dump());
    }
  }
  auto dev = cache.get_report("dev", "");
  // A refusal sets the check time to zero, which puts the report outside the reuse window although
  // it was stored just seven seconds ago on this clock.
  EXPECT_EQ(dev->checked_at, 0u);
  EXPECT_TRUE(dev->stale);
  EXPECT_EQ(dev->actions["s3:GetObject"].state, ActionState::Denied);
  EXPECT_EQ(dev->actions["s3:GetObject"].reason, "AWS refused a request that needs this action.");
  EXPECT_EQ(dev->actions["ec2:StopInstances"].state, ActionState::Allowed);  // refused for ops, not dev
  // The first case ran at kStart + 1000. The later dev refusals named no action or sent no event,
  // so they leave this time alone.
  EXPECT_EQ(dev->denied_at, std::optional<std::uint64_t>(kStart + 1000));
  EXPECT_FALSE(cache.fresh("A|P|"));

  auto ops = cache.get_report("ops", "eu-west-1");
  EXPECT_EQ(ops->actions["ec2:StopInstances"].state, ActionState::Denied);
  EXPECT_EQ(ops->actions["s3:GetObject"].state, ActionState::Allowed);

  // A later refusal of the same action replaces the time; deniedAt is the latest of all.
  clock.advance(std::chrono::seconds(10));
  // The clock now stands at kStart + 17,000 ms: seven cases of one second plus these ten seconds.
  cache.record_denied_action({"s3", "GetObject", {"dev", ""}});
  EXPECT_EQ(cache.get_report("dev", "")->denied_at, std::optional<std::uint64_t>(clock.now_ms()));
  cache.forget_denied("A|P|");
  EXPECT_FALSE(cache.get_report("dev", "")->denied_at);
}

// The pages check a profile with no region and act in the region the check resolved to: a
// refusal there marks that report too, and the event names the region text it was kept under.
TEST_F(PermissionsCacheTest, ARefusalInTheResolvedRegionMarksTheReportWithoutRegion) {
  auto cache = make();
  cache.store("dev", "", report_of("A", "P", kStart));                 // resolved to eu-west-1
  // A different principal keeps the entries apart: this one is "A|P-named|eu-west-1", the one
  // before it "A|P|".
  cache.store("dev", "eu-west-1", report_of("A", "P-named", kStart));
  auto east = report_of("A", "P-east", kStart);
  east.region = "us-east-1";
  cache.store("dev", "us-east-1", east);
  cache.store("ops", "", report_of("A", "P-ops", kStart));
  cache.record_denied_action({"ec2", "StopInstances", {"dev", "eu-west-1"}});
  // One refusal touches two reports of dev, the one stored without a region and the one stored for
  // eu-west-1, and sends an event for each in that order. The us-east-1 report is spared by its
  // region, and the ops report by its profile although it resolved to the same region.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].dump(), R"({"profile":"dev","region":"","service":"ec2","action":"ec2:StopInstances"})");
  EXPECT_EQ(events[1].dump(), R"({"profile":"dev","region":"eu-west-1","service":"ec2","action":"ec2:StopInstances"})");
  EXPECT_EQ(cache.get_report("dev", "")->actions["ec2:StopInstances"].state, ActionState::Denied);
  EXPECT_EQ(cache.get_report("dev", "us-east-1")->actions["ec2:StopInstances"].state, ActionState::Allowed);
  EXPECT_EQ(cache.get_report("ops", "")->actions["ec2:StopInstances"].state, ActionState::Allowed);

  events.clear();
  cache.record_denied_action({"ec2", "StopInstances", {"dev", "ap-south-1"}});  // no report of that region
  // With no report to mark there is still one event, carrying the region of the request itself.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["region"], "ap-south-1");
}

TEST_F(PermissionsCacheTest, ForgettingAProfileDropsEachOfItsRegions) {
  auto cache = make();
  cache.store("dev", "", report_of("A", "P", kStart));
  cache.store("dev", "eu-west-1", report_of("A", "P2", kStart));
  // The name begins with "dev", so forgetting must compare the whole profile part of the key and
  // not a bare prefix.
  cache.store("dev2", "", report_of("A", "P3", kStart));
  // Same account, principal and region text as the first store, so both profiles map to the single
  // entry "A|P|".
  cache.store("shared", "", report_of("A", "P", kStart));
  cache.record_denied_action({"s3", "GetObject", {"dev", ""}});
  cache.forget_profile("dev");
  EXPECT_FALSE(cache.get_report("dev", ""));
  EXPECT_FALSE(cache.get_report("dev", "eu-west-1"));
  EXPECT_TRUE(cache.get_report("dev2", ""));
  EXPECT_FALSE(cache.get_report("shared", ""));  // its report went with dev's; the mapping stays
  auto file_now = load_permissions_cache(file);
  EXPECT_EQ(file_now.profiles.count("shared|"), 1u);
  EXPECT_EQ(file_now.profiles.count("dev|"), 0u);
  cache.store("shared", "", report_of("A", "P", kStart));
  // The refusal was recorded through dev but belonged to the shared entry. Had it outlived the
  // forgetting, this new report under the same key would show it again.
  EXPECT_FALSE(cache.get_report("shared", "")->denied_at);  // refusals went with it
}

}  // namespace

}  // namespace permissions_cache_test
