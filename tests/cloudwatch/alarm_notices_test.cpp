// The texts of the alarm watch's desktop notices and the sign-in expiry grouping.
#include "cloudwatch/alarm_notices.hpp"

#include <gtest/gtest.h>

namespace alarm_notices_test {

using namespace calderix;
using namespace calderix::cloudwatch;

namespace {

// Checks the wording, grouping and click action of the desktop notices for new alarms and expired
// sign-ins, and which error texts count as a sign-in problem. Small helpers build the inputs, with
// the region fixed to eu-west-1. The sign-in notices depend on earlier calls: the caller's
// NotifiedSignIns remembers who was told, so the order of calls in that test matters.
NewAlarm alarm(std::string name, std::string profile = "prod", std::string reason = "Threshold Crossed") {
  return {std::move(profile), "eu-west-1", std::move(name), std::move(reason), 1};
}

aws::SsoLoginTarget session(std::string name) { return {aws::SsoLoginTarget::Kind::SsoSession, std::move(name)}; }
aws::SsoLoginTarget profile(std::string name) { return {aws::SsoLoginTarget::Kind::Profile, std::move(name)}; }

}  // namespace

TEST(AlarmNotices, OnePerNewAlarmUpToThreeElseOneForAll) {
  EXPECT_TRUE(new_alarm_notices({}).empty());
  const auto three = new_alarm_notices({alarm("a"), alarm("b"), alarm("c")});
  ASSERT_EQ(three.size(), 3u);
  EXPECT_EQ(three[1].title, "ALARM · b");
  EXPECT_EQ(three[1].body, "prod · eu-west-1\nThreshold Crossed");
  EXPECT_EQ(std::get<AlarmRef>(three[1].action).name, "b");
  // two targets with two new alarms each count together
  const auto four = new_alarm_notices({alarm("a"), alarm("b"), alarm("c", "dev"), alarm("d", "dev")});
  ASSERT_EQ(four.size(), 1u);
  EXPECT_EQ(four[0].title, "4 alarms tripped");
  EXPECT_EQ(four[0].body, "a and 3 more · prod · eu-west-1");
  // The joint notice leads to the first alarm. std::get throws if the action holds another type,
  // so this checks the kind of action too.
  const AlarmRef ref = std::get<AlarmRef>(four[0].action);
  EXPECT_EQ(ref.profile + "/" + ref.region + "/" + ref.name, "prod/eu-west-1/a");
}

TEST(AlarmNotices, ReasonCutAfter180Characters) {
  std::string accented;
  // Each é takes two bytes in UTF-8, so the text is 400 bytes long and its first 180 characters
  // are 360 bytes. A cut by bytes would keep only 90 characters.
  for (int i = 0; i < 200; ++i) accented += "é";
  const std::pair<std::string, std::string> cases[] = {
      {std::string(200, 'r'), std::string(180, 'r')},
      {accented, accented.substr(0, 360)},
      {"short", "short"},
  };
  for (const auto& [reason, shown] : cases) {
    EXPECT_EQ(new_alarm_notices({alarm("a", "prod", reason)})[0].body, "prod · eu-west-1\n" + shown);
  }
}

TEST(SignInExpiry, OneNoticePerSignInUntilItChecksAgain) {
  NotifiedSignIns notified;
  // Four entries but two sign-ins: the profiles of one session are joined in a single notice, and
  // dev, given twice, is named once.
  const std::vector<ExpiredSignIn> pass = {
      {session("corp"), "dev"}, {session("corp"), "dev"}, {session("corp"), "ops"}, {profile("solo"), "solo"}};
  auto notices = sign_in_expired_notices(notified, pass);
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].title, "Alarm watch paused · AWS sign-in expired");
  EXPECT_EQ(notices[0].body,
            "The SSO session 'corp' expired, so alarms for dev, ops are not being checked. Click to sign in again.");
  EXPECT_EQ(notices[1].body,
            "The profile 'solo' expired, so alarms for solo are not being checked. Click to sign in again.");
  EXPECT_TRUE(std::get<aws::SsoLoginTarget>(notices[0].action) == session("corp"));
  // The same pass again stays silent, because the first call recorded both sign-ins in notified.
  EXPECT_TRUE(sign_in_expired_notices(notified, pass).empty());
  // Erasing a sign-in makes it eligible again. Only corp is erased, so one notice returns and solo
  // stays silent.
  notified.erase(session("corp"));
  EXPECT_EQ(sign_in_expired_notices(notified, pass).size(), 1u);

  NotifiedSignIns fresh;
  const auto five = sign_in_expired_notices(
      fresh, {{session("s"), "p1"}, {session("s"), "p2"}, {session("s"), "p3"}, {session("s"), "p4"}, {session("s"), "p5"}});
  // With five profiles the first two are named and the other 5 - 2 = 3 are counted.
  EXPECT_EQ(five[0].body,
            "The SSO session 's' expired, so alarms for p1, p2 and 3 more are not being checked. Click to sign in again.");
}

// The watch's failures are our own sentences: the sign-in sentence in each of its forms is a
// sign-in, and words that merely sound like one (a code, "token has expired", an SSO session)
// are not.
TEST(SignInExpiry, TellsSignInErrorsFromOthers) {
  // The case of the undefined sso-session must stay false although it names a session and a
  // profile: signing in again would not supply the missing definition.
  const std::pair<const char*, bool> cases[] = {
      {"This AWS profile is not authenticated. Run `aws sso login` for the profile, then try again.", true},
      {"The SSO token of AWS profile 'dev' has expired. Run `aws sso login --profile dev`, then try again.", true},
      {"AWS profile 'dev' is not signed in: it has no cached SSO token. Run `aws sso login --profile dev`, then try "
       "again.",
       true},
      {"AWS profile 'dev' is not authenticated: AWS did not accept its credentials (expired or not valid). Run `aws sso "
       "login --profile dev`, then try again.",
       true},
      {"AWS said EXPIREDTOKEN", false},
      {"The token has expired.", false},
      {"Your SSO session is over", false},
      {"AWS profile 'dev' cannot load credentials: its sso-session 'corp' is not defined.", false},
      {"This AWS profile lacks permission to read CloudWatch alarms. Grant cloudwatch:DescribeAlarms.", false},
      {"", false},
  };
  for (const auto& [text, expired] : cases) EXPECT_EQ(is_sign_in_error(text), expired) << text;
}

}  // namespace alarm_notices_test
