// The metrics request holds exactly its keys: one it does not know is refused by the dispatcher
// before the range or anything else of it is checked, and nothing is asked of AWS.
#include <gtest/gtest.h>

#include "core/json/json.hpp"
#include "support/command_harness.hpp"
#include "support/temp_home.hpp"

namespace calderix::postgres::rds {
namespace {

TEST(RdsMetricsRequest, AnUnknownKeyIsRefusedBeforeAnyRangeCheck) {
  testing::TempHome home;
  testing::CommandHarness commands;
  // The range is backwards and the profile unknown: neither is looked at.
  const Json request = {{"profile", "nobody"}, {"region", ""},   {"dimension", "instance"}, {"identifier", "db-b"},
                        {"metrics", {"CPUUtilization"}}, {"startMs", 2000}, {"endMs", 1000}};
  const std::string keys = "expected one of `profile`, `region`, `dimension`, `identifier`, `metrics`, `startMs`, `endMs`";
  struct Case {
    std::string key;
    Json value;
  };
  for (const auto& c : std::vector<Case>{{"period", 60}, {"Profile", "x"}, {"periodSeconds", nullptr}, {"", 1}}) {
    Json with = request;
    with[c.key] = c.value;
    EXPECT_EQ(commands.refused("rds_metrics_get", {{"request", with}}),
              "invalid args `request` for command `rds_metrics_get`: unknown field `" + c.key + "`, " + keys)
        << c.key;
  }
  // Without the extra key the request is read and its range refused.
  EXPECT_EQ(commands.refused("rds_metrics_get", {{"request", request}}).find("invalid args"), std::string::npos);
}

}  // namespace
}  // namespace calderix::postgres::rds
