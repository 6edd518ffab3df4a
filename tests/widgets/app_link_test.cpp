// The widgets' links read back by the desktop program's own parser: every one comes back as the
// page, place and name it was made from.
#include <gtest/gtest.h>

#include "desktop/app_links.hpp"
#include "widgets/core/displays.hpp"
#include "widgets/core/links.hpp"

namespace calderix::widgets {
namespace {

using desktop::AppLink;
using desktop::parse_app_link;

// The names hold characters that have a meaning in a URL (slash, plus, ampersand, question mark,
// hash, percent), characters outside ASCII and the marks a URL leaves as they are. An encoder that
// misses one of them gives a link that splits in the wrong place or comes back changed.
TEST(WidgetLinks, AlarmLinksParseBackUnchanged) {
  struct Case {
    std::string name, profile, region;
  } cases[] = {
      {"db cpu/high", "prod", "eu-west-1"},
      {"a+b=c&d?e#f%g", "team dev", "us-east-1"},
      {"Überlast ⚠ 温度", "prod+eu", "ap-northeast-1"},
      {"~._-", "p/q", "eu-north-1"},
  };
  for (const auto& c : cases) {
    AlarmPinDisplay d;
    d.kind = AlarmPinDisplay::Case::Pinned;
    d.pinned.pin.alarmName = c.name;
    d.pinned.pin.profile = c.profile;
    d.pinned.pin.region = c.region;
    const std::string link = link_for(d);
    const auto parsed = parse_app_link(link);
    // Stops here when the link does not parse, since the next line dereferences the result.
    ASSERT_TRUE(parsed) << link;
    EXPECT_EQ(*parsed, (AppLink{AppLink::Page::Alarm, c.profile, c.region, c.name, std::nullopt})) << link;
  }
  // The exact text is checked as well, because a round trip would still pass if writer and parser
  // changed together. The slash in the name must become %2F, or it would read as a further path
  // segment.
  EXPECT_EQ(alarm_link("db cpu/high", "prod", "eu-west-1"), "calderix://alarms/db%20cpu%2Fhigh?profile=prod&region=eu-west-1");
}

TEST(WidgetLinks, AlarmsAndMetricLinksParseBack) {
  EXPECT_EQ(parse_app_link(link_for(AlarmsDisplay{})), (AppLink{AppLink::Page::Alarms}));
  // A pin display left in its default state has no alarm to name, so its link falls back to the
  // alarms page. The metric display in the same state has no link at all.
  EXPECT_EQ(parse_app_link(link_for(AlarmPinDisplay{})), (AppLink{AppLink::Page::Alarms}));
  for (const std::string id : {"pin-1", "AbC-09-xyz"}) {
    MetricDisplay d;
    d.kind = MetricDisplay::Case::Pinned;
    d.pinned.pin.id = id;
    const auto link = link_for(d);
    ASSERT_TRUE(link);
    EXPECT_EQ(*link, "calderix://cloudwatch/metric?pin=" + id);
    EXPECT_EQ(parse_app_link(*link), (AppLink{AppLink::Page::Metric, std::nullopt, std::nullopt, std::nullopt, id}));
  }
  EXPECT_EQ(metric_link("a b/c"), "calderix://cloudwatch/metric?pin=a%20b%2Fc");
  EXPECT_FALSE(link_for(MetricDisplay{}));
}

}  // namespace
}  // namespace calderix::widgets
