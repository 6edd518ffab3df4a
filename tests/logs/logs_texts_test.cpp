// The Logs sentences for failed calls, and the name and token checks the Logs commands share.
#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "logs/log_names.hpp"
#include "logs/logs_texts.hpp"

namespace logs_texts_test {

using namespace calderix;
using namespace calderix::logs;
using aws::AwsErrorKind;

// Feeds tables of inputs to the functions that turn a failed AWS call into a sentence and that
// check log names and page tokens. The error sentence depends on three things together: the
// service's code, the message text and the kind of failure. Names are judged separately for groups
// and streams, and a page token is either returned unchanged, treated as absent or refused with a
// UserError.
TEST(LogsErrorText, FirstMatchingRuleWins) {
  // The denied, network and other sentences contain the action passed in, here "list log groups",
  // and denied also names the permission. The signed out and throttled ones are the same for any
  // action.
  const std::string denied = "This AWS profile lacks permission to list log groups. Grant logs:DescribeLogGroups.";
  const std::string signed_out =
      "This AWS profile is not authenticated. Run `aws sso login` for the profile, then try again.";
  const std::string throttled = "CloudWatch Logs is throttling requests; try again in a few seconds.";
  const std::string network = "Could not reach AWS to list log groups. Check your network connection.";
  const std::string other = "Could not list log groups. Check the profile, region and permissions.";
  struct Case {
    std::optional<std::string> code;
    std::string text;
    AwsErrorKind kind;
    std::string want;
  };
  // The first row fits two rules, a denied code and a throttling text, and denied must win. Codes
  // are compared whole, so InvalidClientTokenIdX falls through to the general sentence. Words
  // about credentials in the text count for the Credentials kind but not for a Service error, and
  // an empty code is treated like a missing one.
  const std::vector<Case> cases = {
      {"AccessDeniedException", "Rate Exceeded", AwsErrorKind::Service, denied},
      {std::nullopt, "User: x is Not Authorized to perform: logs:DescribeLogGroups", AwsErrorKind::Service, denied},
      {"ExpiredTokenException", "", AwsErrorKind::Service, signed_out},
      {"InvalidClientTokenId", "", AwsErrorKind::Service, signed_out},
      {"UnrecognizedClientException", "", AwsErrorKind::Service, signed_out},
      {"InvalidClientTokenIdX", "", AwsErrorKind::Service, other},
      {"ValidationException", "no credentials for the role", AwsErrorKind::Service, other},
      {std::nullopt, "failed to load credentials: sso session expired", AwsErrorKind::Credentials, signed_out},
      {"", "the SSO token has expired", AwsErrorKind::Credentials, signed_out},
      // A service's own message naming "sso" is not a sign-in problem.
      {std::nullopt, "log group sso-audit", AwsErrorKind::Response, other},
      {"ThrottlingException", "", AwsErrorKind::Service, throttled},
      {std::nullopt, "Rate exceeded", AwsErrorKind::Service, throttled},
      {"ResourceNotFoundException", "", AwsErrorKind::Service,
       "The log group does not exist in this region, or it was deleted."},
      {std::nullopt, "dispatch failure: connection refused", AwsErrorKind::DispatchFailure, network},
      {"", "request has timed out", AwsErrorKind::TimedOut, network},
      {"InternalFailure", "boom", AwsErrorKind::Service, other},
  };
  for (const auto& c : cases) {
    // A missing code prints as "-", which keeps it apart from an empty code when a row fails.
    EXPECT_EQ(logs_error_text("list log groups", "logs:DescribeLogGroups", c.code, c.text, c.kind), c.want)
        << c.code.value_or("-") << " / " << c.text;
  }
}

TEST(LogNames, GroupAndStreamNames) {
  const std::string two_byte_512(256 * 2, 'x');
  std::string accented;
  for (int i = 0; i < 256; ++i) accented += "\xC3\xA9";  // 512 bytes of é
  struct Case {
    std::string name;
    bool group, stream;
  };
  // Groups take a small ASCII set, so é and a blank are refused there. Streams take both but
  // refuse colon, asterisk and control characters. U+0085 is a control character stored as two
  // bytes, neither in the ASCII control range, so the stream check has to look beyond ASCII.
  const std::vector<Case> cases = {
      {"/aws/lambda/my-fn_1.#x", true, true},
      {"", false, false},
      {std::string(512, 'a'), true, true},
      {std::string(513, 'a'), false, false},
      {"has blank", false, true},
      {"a:b", false, false},
      {"a*b", false, false},
      {"caf\xC3\xA9", false, true},
      {"2026/01/01/[$LATEST] x", false, true},
      {"tab\there", false, false},
      {"next\xC2\x85line", false, false},  // U+0085
      {accented, false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_valid_log_group_name(c.name), c.group) << c.name;
    EXPECT_EQ(is_valid_log_stream_name(c.name), c.stream) << c.name;
  }
}

TEST(LogNames, PageTokens) {
  EXPECT_EQ(validate_page_token(std::nullopt), std::nullopt);
  // An empty token means the first page, just like no token at all.
  EXPECT_EQ(validate_page_token(std::string()), std::nullopt);
  EXPECT_EQ(validate_page_token(std::string(4096, 't')), std::string(4096, 't'));
  // The token belongs to the service, so its blanks are kept; trimming would change it.
  EXPECT_EQ(validate_page_token(std::string(" tok ")), std::string(" tok "));
  // The first is one character over the accepted 4096, the second is short but holds a line break.
  for (const std::string& bad : std::vector<std::string>{std::string(4097, 't'), std::string("a\nb")}) {
    try {
      validate_page_token(bad);
      // Reached only when nothing was thrown. It prints the length because the token itself may be
      // thousands of characters long.
      ADD_FAILURE() << "accepted " << bad.size();
    } catch (const UserError& e) {
      EXPECT_STREQ(e.what(), "The page token is not valid. Load the list again.");
    }
  }
}

}  // namespace logs_texts_test
