#include <gtest/gtest.h>

#include "core/codec/codec.hpp"
#include "desktop/app_links.hpp"
#include "desktop/s3_links.hpp"
#include "support/fake_shell.hpp"
#include "desktop/web_url.hpp"

namespace calderix::desktop {
namespace {

struct LinkCase {
  const char* url;
  const char* expected;  // the AppLink JSON, or nullptr when refused
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.url; }

// What the pages receive from take_pending_app_link and get_pending_s3_link.
Json taken_app_link(PendingAppLink& slot) { return codec::write(slot.take()); }
Json pending_s3_link(const S3LinkState& slot) { return codec::write(slot.pending()); }

class AppLinkParse : public ::testing::TestWithParam<LinkCase> {};

TEST_P(AppLinkParse, MatchesTable) {
  const auto& c = GetParam();
  auto link = parse_app_link(std::string_view(c.url));
  if (!c.expected) {
    EXPECT_FALSE(link) << c.url << " gave " << codec::write(*link).dump();
  } else {
    ASSERT_TRUE(link) << c.url;
    EXPECT_EQ(codec::write(*link).dump(), c.expected) << c.url;
  }
}

const std::string kName256(256, 'n');
const std::string kName255Url = "calderix://alarms/" + std::string(255, 'n') + "?profile=dev&region=us-east-1";
const std::string kName256Url = "calderix://alarms/" + kName256 + "?profile=dev&region=us-east-1";
const std::string kPin64Url = "calderix://cloudwatch/metric?pin=" + std::string(64, 'p');
const std::string kPin65Url = "calderix://cloudwatch/metric?pin=" + std::string(65, 'p');

INSTANTIATE_TEST_SUITE_P(
    Table, AppLinkParse,
    ::testing::Values(
        LinkCase{"calderix://alarms", R"({"page":"alarms"})"},
        LinkCase{"calderix://alarms/", R"({"page":"alarms"})"},
        LinkCase{"CALDERIX://alarms", R"({"page":"alarms"})"},
        LinkCase{"calderix://alarms?", nullptr},
        LinkCase{"calderix://alarms#x", nullptr},
        LinkCase{"calderix://alarms#", nullptr},
        LinkCase{"calderix://Alarms", nullptr},
        LinkCase{"calderix:alarms", nullptr},
        LinkCase{"calderix://alarms/CPU%20high?region=eu-west-1&profile=dev",
                 R"({"page":"alarm","profile":"dev","region":"eu-west-1","name":"CPU high"})"},
        LinkCase{"calderix://alarms/CPU+high?profile=dev&region=eu-west-1",
                 R"({"page":"alarm","profile":"dev","region":"eu-west-1","name":"CPU+high"})"},
        LinkCase{"calderix://alarms/A%2FB?profile=dev&region=us-east-1",
                 R"({"page":"alarm","profile":"dev","region":"us-east-1","name":"A/B"})"},
        LinkCase{"calderix://alarms/100%?profile=dev&region=us-east-1",
                 R"({"page":"alarm","profile":"dev","region":"us-east-1","name":"100%"})"},
        LinkCase{"calderix://alarms/%C3%A9t%C3%A9?profile=my+dev&region=us-east-1",
                 R"({"page":"alarm","profile":"my dev","region":"us-east-1","name":"été"})"},
        LinkCase{"calderix://alarms/A/B?profile=dev&region=us-east-1", nullptr},
        LinkCase{"calderix://alarms/%FF?profile=dev&region=us-east-1", nullptr},
        LinkCase{"calderix://alarms/%07bell?profile=dev&region=us-east-1", nullptr},
        LinkCase{"calderix://alarms/a?profile=dev&region=us-east-1&x=1", nullptr},
        LinkCase{"calderix://alarms/a?profile=dev&profile=dev", nullptr},
        LinkCase{"calderix://alarms/a?profile=dev&region=", nullptr},
        LinkCase{"calderix://alarms/a?profile=dev", nullptr},
        LinkCase{"calderix://alarms/a?profile=dev&&region=us-east-1",
                 R"({"page":"alarm","profile":"dev","region":"us-east-1","name":"a"})"},
        LinkCase{"calderix://alarms/a?profile=dev&region=US-EAST-1", nullptr},
        LinkCase{"calderix://alarms/a?profile=dev&region=-east-1", nullptr},
        LinkCase{"calderix://alarms/a?profile=%20dev&region=us-east-1", nullptr},
        LinkCase{"calderix://alarms/a?profile=+dev&region=us-east-1", nullptr},
        LinkCase{"calderix://alarms/a?profile=dev%C2%A0&region=us-east-1", nullptr},
        LinkCase{kName256Url.c_str(), nullptr},
        LinkCase{"calderix://cloudwatch/metric?pin=ab-12", R"({"page":"metric","pin":"ab-12"})"},
        LinkCase{kPin65Url.c_str(), nullptr},
        LinkCase{"calderix://cloudwatch/metric?pin=a_b", nullptr},
        LinkCase{"calderix://cloudwatch/metric/?pin=a", nullptr},
        LinkCase{"calderix://cloudwatch/metric?pin=a&x=1", nullptr},
        LinkCase{"calderix://cloudwatch/metric?pin=", nullptr},
        LinkCase{"calderix://alarms:8080", nullptr},
        LinkCase{"calderix://user@alarms", nullptr},
        LinkCase{"calderix://user:pw@alarms", nullptr},
        LinkCase{"calderix://settings", nullptr},
        LinkCase{"s3://alarms", nullptr}));

TEST(AppLinkParse, LongestNameAndPinAreAccepted) {
  auto name = parse_app_link(std::string_view(kName255Url));
  ASSERT_TRUE(name);
  EXPECT_EQ(name->name->size(), 255u);
  auto pin = parse_app_link(std::string_view(kPin64Url));
  ASSERT_TRUE(pin);
  EXPECT_EQ(pin->pin->size(), 64u);
}

TEST(WebUrl, SerialisesLikeABrowser) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (auto c : {Case{"S3://b", "s3://b"}, Case{"  s3://b/k\n ", "s3://b/k"},
                 Case{"s3://b/a b\"c", "s3://b/a%20b%22c"}, Case{"s3://b/x/../y/./z", "s3://b/y/z"},
                 Case{"s3://b/k?q r#f g", "s3://b/k?q%20r#f%20g"}, Case{"s3:/bucket", "s3:/bucket"},
                 Case{"s3://b:/k", "s3://b/k"}, Case{"s3://b/\xC3\xA9", "s3://b/%C3%A9"}}) {
    auto url = parse_web_url(c.in);
    ASSERT_TRUE(url) << c.in;
    EXPECT_EQ(url->serialize(), c.out) << c.in;
  }
  for (auto bad : {"", "no scheme", "1s3://b", "s3://b:x/k", "s3://b:70000", "s3://a b/k", "s3://u@/k"})
    EXPECT_FALSE(parse_web_url(bad)) << bad;
}

TEST(S3Links, LengthLimitsAndIds) {
  S3LinkState state;
  EXPECT_FALSE(state.accept("s3:/"));
  EXPECT_FALSE(state.accept("S3://b"));  // the opened-URL path lowers the scheme first
  EXPECT_FALSE(state.accept("https://b"));
  std::string longest = "s3://" + std::string(kMaxS3LinkBytes - 5, 'k');
  ASSERT_EQ(longest.size(), 16384u);
  EXPECT_EQ(pending_s3_link(state), Json(nullptr));

  auto first = state.accept("s3://");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->id, 1u);
  auto second = state.accept(longest);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->id, 2u);
  EXPECT_FALSE(state.accept(longest + "k"));  // 16,385 bytes
  EXPECT_EQ(state.pending()->id, 2u);
  EXPECT_EQ(pending_s3_link(state).dump(), Json({{"id", 2}, {"uri", longest}}).dump());
  EXPECT_EQ(pending_s3_link(state).dump(), Json({{"id", 2}, {"uri", longest}}).dump());
}

class OpenedUrls : public ::testing::Test {
 protected:
  testing::FakeShell shell;
  PendingAppLink app_link;
  S3LinkState s3;
  LinkSlots slots{app_link, s3};
};

TEST_F(OpenedUrls, LastOfTwoAppLinksWins) {
  handle_opened_urls(shell, slots, {"calderix://alarms", "calderix://cloudwatch/metric?pin=p1"});
  EXPECT_EQ(shell.events_named("app-link").size(), 2u);
  EXPECT_EQ(taken_app_link(app_link).dump(), R"({"page":"metric","pin":"p1"})");
  EXPECT_EQ(taken_app_link(app_link), Json(nullptr));
  auto ops = shell.window_ops();
  ASSERT_GE(ops.size(), 3u);
  EXPECT_EQ(ops[0], std::make_pair(std::string(kMainWindow), WindowOp::Show));
  EXPECT_EQ(ops[1].second, WindowOp::Unminimize);
  EXPECT_EQ(ops[2].second, WindowOp::Focus);
}

TEST_F(OpenedUrls, S3LinkIsNormalisedAndAnnounced) {
  handle_opened_urls(shell, slots, {"S3://b", "s3://b/second"});
  auto events = shell.events_named("open-s3-uri");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].payload.dump(), R"({"id":1,"uri":"s3://b"})");
  EXPECT_EQ(events[1].payload.dump(), R"({"id":2,"uri":"s3://b/second"})");
  EXPECT_EQ(pending_s3_link(s3).dump(), R"({"id":2,"uri":"s3://b/second"})");
}

TEST_F(OpenedUrls, RefusedUrlsLeaveNoTrace) {
  handle_opened_urls(shell, slots,
                     {"https://example.com", "s3:/bucket", "calderix://s3", "calderix://alarms?", "not a url"});
  EXPECT_TRUE(shell.events().empty());
  EXPECT_TRUE(shell.window_ops().empty());
  EXPECT_EQ(taken_app_link(app_link), Json(nullptr));
  EXPECT_EQ(pending_s3_link(s3), Json(nullptr));
}

TEST_F(OpenedUrls, WithoutWindowS3LinkIsKeptButNotAnnounced) {
  handle_opened_urls(shell, slots, {"s3://b", "calderix://alarms"}, /*main_window_exists=*/false);
  EXPECT_TRUE(shell.events_named("open-s3-uri").empty());
  EXPECT_EQ(shell.events_named("app-link").size(), 1u);
  EXPECT_TRUE(shell.window_ops().empty());
  EXPECT_EQ(pending_s3_link(s3).dump(), R"({"id":1,"uri":"s3://b"})");
}

}  // namespace
}  // namespace calderix::desktop
