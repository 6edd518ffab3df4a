/*
 * Checks how user-typed ECS references are accepted or refused, and how failed AWS calls become
 * sentences for the user. Each test walks a table of inputs and expected results, and prints the
 * input on a mismatch so the failing row can be found. The parsers report refusal by throwing, so
 * their tests go through a helper that turns both endings into one comparable string. The
 * error-text tests then feed in a bare message, a message with a service code, and finally whole
 * error objects. The tests share only constants, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "ecs/ecs_texts.hpp"

namespace ecs_texts_test {

using namespace calderix;
using namespace calderix::ecs;

namespace {

// The accepted reference, or the refusal's sentence.
std::string outcome(const std::function<std::string()>& parse) {
  // Only UserError becomes text. Another exception type leaves this helper and fails the running
  // test, so an unexpected failure cannot pass as a refusal.
  try {
    return parse();
  } catch (const UserError& e) {
    // The prefix keeps a refusal from comparing equal to an accepted reference that happens to
    // have the same wording.
    return std::string("refused: ") + e.what();
  }
}

// Twelve digits, the one length the ARN cases accept: ArnPieces has rows with 11 and 13 digits,
// and both are refused.
const std::string kAccount = "123456789012";

}  // namespace

// Covers trimming, length limits and the match between an ARN and the kind asked for. Surrounding
// blanks are dropped, including the no-break space U+00A0 and the ideographic space U+3000, while
// a blank inside a name refuses it. A plain name may have 255 characters but not 256.
TEST(EcsNames, ClusterAndServiceReferences) {
  const std::string arn = "arn:aws:ecs:eu-west-1:" + kAccount + ":";
  // "cluster/" takes 8 characters, so 1016 letters bring the resource to exactly 1024, which is
  // accepted. The row that appends one more letter makes 1025 and is refused.
  const std::string long_resource = "cluster/" + std::string(1024 - 8, 'a');
  struct Case {
    // The kind does two jobs: it selects the resource type an ARN must carry, and it is the word
    // that ends the refusal sentence. A cluster ARN given as a service is therefore refused with
    // the service wording.
    std::string text, kind, expected;
  };
  for (const auto& c : std::vector<Case>{
           {"  prod-1_x \t", "cluster", "prod-1_x"},
           {"\u3000prod\u00a0", "cluster", "prod"},
           {"my service", "service", "refused: Choose a valid ECS service."},
           {"", "cluster", "refused: Choose a valid ECS cluster."},
           {" \n ", "cluster", "refused: Choose a valid ECS cluster."},
           {"caf\u00e9", "cluster", "refused: Choose a valid ECS cluster."},
           {std::string(255, 'a'), "cluster", std::string(255, 'a')},
           {std::string(256, 'a'), "cluster", "refused: Choose a valid ECS cluster."},
           {arn + "cluster/prod", "cluster", arn + "cluster/prod"},
           {arn + "cluster/prod", "service", "refused: Choose a valid ECS service."},
           {arn + "service/prod/web", "service", arn + "service/prod/web"},
           {arn + "cluster/", "cluster", arn + "cluster/"},
           {arn + long_resource, "cluster", arn + long_resource},
           {arn + long_resource + "a", "cluster", "refused: Choose a valid ECS cluster."},
           {"arn:aws-cn:ecs:cn-north-1:" + kAccount + ":cluster/a", "cluster",
            "arn:aws-cn:ecs:cn-north-1:" + kAccount + ":cluster/a"},
           {"arn:aws-us-gov:ecs:us-gov-west-1:" + kAccount + ":cluster/a", "cluster",
            "arn:aws-us-gov:ecs:us-gov-west-1:" + kAccount + ":cluster/a"},
       }) {
    // The printed text is cut to 80 characters because some rows hold names of hundreds of
    // characters.
    EXPECT_EQ(outcome([&] { return parse_ecs_name(c.text, c.kind); }), c.expected) << c.text.substr(0, 80);
  }
}

// Varies one ARN field at a time around a valid reference, so a wrong answer points to the field
// whose rule changed.
TEST(EcsNames, ArnPieces) {
  struct Case {
    std::string text;
    bool ok;
  };
  // Starts with the colon that ends the region, so a row supplies only what comes before it. With
  // nothing supplied after "ecs:", the text has two colons in a row, which is the empty-region
  // case.
  const std::string a = ":" + kAccount + ":cluster/x";
  // Region rules shown here: lower case, no hyphen at either end, and 1 to 32 characters, with 33
  // refused. The partition may continue after "aws", as in "awsx", but "aw" is too short.
  for (const auto& c : std::vector<Case>{
           {"arn:aws:ecs:us-east-1" + a, true},
           {"arn:aws:ecs:US-east-1" + a, false},
           {"arn:aws:ecs:-us-east-1" + a, false},
           {"arn:aws:ecs:us-east-1-" + a, false},
           {"arn:aws:ecs:" + a, false},
           {"arn:aws:ecs:" + std::string(32, 'a') + a, true},
           {"arn:aws:ecs:" + std::string(33, 'a') + a, false},
           {"arn:aws:ecs:us-east-1:12345678901:cluster/x", false},
           {"arn:aws:ecs:us-east-1:1234567890123:cluster/x", false},
           {"arn:aws:ecr:us-east-1" + a, false},
           {"arn:aws:ECS:us-east-1" + a, false},
           {"arn:aw:ecs:us-east-1" + a, false},
           {"arn:awsx:ecs:us-east-1" + a, true},
           {"ARN:aws:ecs:us-east-1" + a, false},
           {"arn:aws:ecs:us-east-1:" + kAccount + ":cluster/a b", false},
           {"arn:aws:ecs:us-east-1:" + kAccount + ":cluster", false},
           {"arn:aws:ecs:us-east-1:" + kAccount + ":clusterx/a", false},
           {"arn:aws:ecs:us-east-1:" + kAccount, false},
       }) {
    EXPECT_EQ(is_ecs_arn(c.text, "cluster"), c.ok) << c.text;
  }
}

// The short form allows a revision of up to ten digits, and "web:" with none. The limit does not
// apply inside an ARN: "web:12345678901" is refused alone but accepted after the ARN prefix.
TEST(EcsNames, TaskDefinitionReferences) {
  const std::string arn = "arn:aws:ecs:us-east-1:" + kAccount + ":task-definition/";
  const std::string refused = "refused: Choose a valid task definition.";
  struct Case {
    std::string text, expected;
  };
  for (const auto& c : std::vector<Case>{
           {" web ", "web"},
           {"web:12", "web:12"},
           {"web:", "web:"},
           {"web:1234567890", "web:1234567890"},
           {"web:12345678901", refused},
           {"web:1:2", refused},
           {"web:x", refused},
           {":1", refused},
           {"", refused},
           {arn + "web:12", arn + "web:12"},
           {arn + "web:12345678901", arn + "web:12345678901"},
           {"arn:aws:ecs:us-east-1:" + kAccount + ":cluster/web", refused},
       }) {
    EXPECT_EQ(outcome([&] { return parse_task_definition_ref(c.text); }), c.expected) << c.text;
  }
}

// With no error code, the message alone decides, whatever its letter case. Sign-in wording wins
// over permission wording when both appear. The letters "sso" inside "association" or
// "AWSReservedSSO" must not count as sign-in wording, or a permission error would tell the user to
// log in.
TEST(EcsErrorText, PlainTexts) {
  const std::string signed_out = "This AWS profile is not authenticated. Run `aws sso login` for the profile, then try again.";
  const std::string denied = "AWS profile lacks permission to list ECS clusters.";
  struct Case {
    std::string text, expected;
  };
  for (const auto& c : std::vector<Case>{
           {"Unable to load credentials", signed_out},
           {"The SSO session has expired", signed_out},
           {"sso", signed_out},
           {"ExpiredTokenException: gone", signed_out},
           {"The security token included in the request is invalid", signed_out},
           {"expiredtoken and accessdenied", signed_out},
           {"xACCESSDENIEDx", denied},
           {"User is not authorized to perform ecs:ListClusters", denied},
           {"InvalidParameterException: association with the target group is pending",
            "Could not list ECS clusters. Check the profile, region, and permissions."},
           {"User arn:aws:sts::1:assumed-role/AWSReservedSSO_Admin_1/me is not authorized", denied},
           {"ClusterNotFoundException", "Cluster not found in the selected region."},
           {"ServiceNotActiveException", "Service not found or no longer active."},
           {"servicenotfoundexception", "Service not found or no longer active."},
           {"ResourceNotFoundException: log group", "The log stream does not exist yet, or logs have expired."},
           {"Rate Exceeded", "AWS throttled the request to list ECS clusters. Wait a moment and try again."},
           {"ThrottlingException", "AWS throttled the request to list ECS clusters. Wait a moment and try again."},
           {"", "Could not list ECS clusters. Check the profile, region, and permissions."},
       }) {
    EXPECT_EQ(ecs_error_text("list ECS clusters", c.text), c.expected) << c.text;
  }
}

// A code outranks the message for sign-in and permission. "ExpiredTokenException" with the text
// "accessdenied" still asks for a login, and "InvalidParameterException" gets the general sentence
// although its text mentions SSO, credentials and authorization.
TEST(EcsErrorText, CodeDecidesSignInAndPermission) {
  const std::string signed_out = "This AWS profile is not authenticated. Run `aws sso login` for the profile, then try again.";
  const std::string denied = "AWS profile lacks permission to start the deployment.";
  struct Case {
    std::string code, text, expected;
  };
  for (const auto& c : std::vector<Case>{
           {"AccessDeniedException", "User AWSReservedSSO_Admin is not authorized; credentials ok", denied},
           {"UnauthorizedOperation", "sso", denied},
           {"ExpiredTokenException", "accessdenied", signed_out},
           {"InvalidClientTokenId", "", signed_out},
           {"UnrecognizedClientException", "", signed_out},
           // The same codes as every other feature: aws/failure_class decides (InvalidToken says
           // nothing of signing in outside S3).
           {"InvalidToken", "", "Could not start the deployment. Check the profile, region, and permissions."},
           {"NotAuthorizedException", "", denied},
           {"InvalidParameterException", "The SSO association for credentials is not authorized",
            "Could not start the deployment. Check the profile, region, and permissions."},
           {"ServiceNotActiveException", "", "Service not found or no longer active."},
           {"ThrottlingException", "", "AWS throttled the request to start the deployment. Wait a moment and try again."},
       }) {
    // The table lists the code first, but the call takes the text first. Both are strings, so
    // swapping them would still compile.
    EXPECT_EQ(ecs_error_text("start the deployment", c.text, c.code), c.expected) << c.code;
  }
}

// Service errors carry a code that picks the sentence. The credentials and timeout rows have none,
// so their kind has to lead to the login or network advice.
TEST(EcsErrorText, ClientErrorsByKind) {
  using aws::AwsError;
  using aws::AwsErrorKind;
  struct Case {
    AwsError error;
    std::string expected;
  };
  for (const auto& c : std::vector<Case>{
           {AwsError(AwsErrorKind::Service, "Cluster not found.", "ClusterNotFoundException", 400),
            "Cluster not found in the selected region."},
           {AwsError(AwsErrorKind::Service, "User: AWSReservedSSO_x is not authorized", "AccessDeniedException", 400),
            "AWS profile lacks permission to list ECS tasks."},
           {AwsError(AwsErrorKind::Service, "Rate exceeded", "ThrottlingException", 400),
            "AWS throttled the request to list ECS tasks. Wait a moment and try again."},
           {AwsError(AwsErrorKind::Credentials, "the role could not be assumed"),
            "This AWS profile is not authenticated. Run `aws sso login` for the profile, then try again."},
           {AwsError(AwsErrorKind::TimedOut, "no answer in 30 s"),
            "Could not reach AWS to list ECS tasks. Check your network connection."},
       }) {
    EXPECT_EQ(ecs_sdk_error_text("list ECS tasks", c.error), c.expected) << c.error.full_text();
  }
  // A UserError already holds a sentence meant for the user, so it must come back unchanged,
  // without the action being worked into it.
  EXPECT_EQ(ecs_failure_text("list ECS tasks", std::make_exception_ptr(UserError("As is."))), "As is.");
}

}  // namespace ecs_texts_test
