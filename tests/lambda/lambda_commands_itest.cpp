// The Lambda commands from the dispatcher to the fake endpoint's Lambda module
// (tests/fakes/aws/services/lambda.mjs) and back.
#include <gtest/gtest.h>

#include <optional>

#include "support/aws_profiles.hpp"
#include "support/command_harness.hpp"
#include "support/fake_aws_suite.hpp"
#include "support/temp_home.hpp"

namespace lambda_commands_itest {

using namespace calderix;
using namespace calderix::testing;

namespace {

// Gives each test its own home with AWS profiles that point at the fake endpoint, and a command
// dispatcher on top of them.
class LambdaCommands : public calderix::testing::FakeAwsSuite<LambdaCommands> {
 protected:

  void SetUp() override {
    FakeAwsSuite::SetUp();
    if (IsSkipped()) return;
    const std::string key = std::string("aws_access_key_id = AKIDEXAMPLE\naws_secret_access_key = ") + FakeAws::kSecretKey + "\n";
    // The profile denied has the same region as test and differs in its key pair, so a refusal
    // comes from the credentials. The profile noregion has keys but no region.
    use_aws_profiles(home,
                     "[profile test]\nregion = eu-west-1\n[profile many]\nregion = us-west-2\n"
                     "[profile denied]\nregion = eu-west-1\n[profile noregion]\n",
                     "[test]\n" + key + "[many]\n" + key + "[noregion]\n" + key +
                         "[denied]\naws_access_key_id = AKIDDENIEDLAMBDA\naws_secret_access_key = fake-secret-key\n",
                     fake().url());
    // Held in an optional so that the backend is built here, once the profiles and the endpoint
    // are in place, and not together with the fixture.
    commands.emplace(BackendOptions{.runtime = {2, 2}, .open_activity_log = false, .install_panic_hook = false},
                     std::chrono::seconds(30));
  }
  // The backend goes first, so no command is left running when the profiles are forgotten.
  // GoogleTest calls this after a skipped SetUp too, where resetting the empty optional does
  // nothing.
  void TearDown() override {
    commands.reset();
    forget_aws_profiles();
  }

  Json ok(const std::string& name, Json args) { return commands->ok(name, std::move(args)); }
  std::string refused(const std::string& name, Json args) { return commands->refused(name, std::move(args)); }
  // The functionArn argument takes a bare function name as well as a full ARN; the tests use both.
  Json invoke(const std::string& function, const std::string& payload, const std::string& profile = "test") {
    return ok("invoke_lambda_function", {{"profile", profile}, {"functionArn", function}, {"payload", payload}});
  }

  TempHome home;
  std::optional<CommandHarness> commands;
};

}  // namespace

TEST_F(LambdaCommands, ListsEveryPageSortedByName) {
  Json list = ok("list_lambda_functions", {{"profile", "test"}});
  EXPECT_EQ(list["region"], "eu-west-1");
  std::vector<std::string> names;
  for (auto& f : list["functions"]) names.push_back(f["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"big", "busy", "fails", "image-fn", "orders-api", "payments"}));
  // A log group configured on the function is reported as it is; the others get /aws/lambda/ and
  // the function's name.
  EXPECT_EQ(list["functions"][3]["logGroup"], "/custom/images");
  EXPECT_EQ(list["functions"][5]["logGroup"], "/aws/lambda/payments");
  EXPECT_EQ(list["functions"][2]["logGroup"], "/aws/lambda/fails");
  // An architecture name that is not a known one is passed on instead of being dropped.
  EXPECT_EQ(list["functions"][3]["architectures"].dump(), R"(["arm64","riscv128"])");

  // Clears the recorded requests, so the count below covers the listing for the profile many
  // alone.
  fake().reset();
  list = ok("list_lambda_functions", {{"profile", "many"}});
  EXPECT_EQ(list["functions"].size(), 126u);
  EXPECT_EQ(list["functions"][0]["name"], "big");
  // Names from different pages are sorted together: fn-000 falls between fails and image-fn.
  EXPECT_EQ(list["functions"][3]["name"], "fn-000");
  Json sent = fake().requests();
  // The first request has no marker, the next two carry the one from the page before, and the
  // absence of a fourth shows that the listing stops when the markers do.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0]["query"], "");
  EXPECT_EQ(sent[1]["query"], "Marker=marker-50");
  EXPECT_EQ(sent[2]["query"], "Marker=marker-100");
}

TEST_F(LambdaCommands, ListRefusals) {
  EXPECT_EQ(refused("list_lambda_functions", {{"profile", "denied"}}),
            "AWS profile 'denied' does not have permission to list Lambda functions. Grant lambda:ListFunctions on all resources.");
  // A failure that is not about permissions keeps the service's code and message in the sentence,
  // where the denied profile gets the permission to grant.
  fake().fail_next("GET /2015-03-31/functions/", "ServiceException");
  EXPECT_EQ(refused("list_lambda_functions", {{"profile", "many"}}),
            "Could not list Lambda functions for AWS profile 'many': ServiceException: Injected ServiceException");
}

TEST_F(LambdaCommands, InvokeAnswers) {
  Json a = invoke("arn:aws:lambda:eu-west-1:123456789012:function:orders-api", " {\"id\": 1} ");
  EXPECT_EQ(a.dump(),
            R"({"statusCode":200,"functionError":null,"executedVersion":"$LATEST","payload":"{\"echo\": {\"id\": 1} }","payloadTruncated":false})");
  Json sent = fake().requests().back();
  // The payload is checked as JSON but sent as typed, outer spaces included; parsing and writing
  // it again would change the bytes.
  EXPECT_EQ(sent["body"], " {\"id\": 1} ");
  EXPECT_EQ(sent["headers"]["x-amz-invocation-type"], "RequestResponse");
  // The colons of the ARN are percent-encoded, so that it travels as one path segment.
  EXPECT_EQ(sent["path"], "/2015-03-31/functions/arn%3Aaws%3Alambda%3Aeu-west-1%3A123456789012%3Afunction%3Aorders-api/invocations");

  a = invoke("fails", "{}");
  // An error inside the function is still an answer: the command succeeds with status 200, and
  // functionError tells it apart from a good result.
  EXPECT_EQ(a["functionError"], "Unhandled");
  EXPECT_EQ(a["statusCode"], 200);
  EXPECT_NE(a["payload"].get<std::string>().find("boom"), std::string::npos);

  // 262,144 bytes ending in "é" come whole; one byte more and the "é" straddles the cut.
  a = invoke("big", "{\"size\": 262144}");
  EXPECT_FALSE(a["payloadTruncated"].get<bool>());
  // 262,142 letters and the two bytes of "é" make exactly 262,144.
  EXPECT_EQ(a["payload"].get<std::string>(), std::string(262142, 'a') + "\xC3\xA9");
  a = invoke("big", "{\"size\": 262145}");
  EXPECT_TRUE(a["payloadTruncated"].get<bool>());
  // The cut leaves 262,143 letters and the first byte of "é", which is not valid UTF-8 alone and
  // becomes the three-byte replacement character. The text therefore ends up two bytes longer than
  // the limit.
  EXPECT_EQ(a["payload"].get<std::string>(), std::string(262143, 'a') + "\xEF\xBF\xBD");
}

TEST_F(LambdaCommands, InvokeRefusals) {
  // Two things are wrong here, an unknown profile and a trailing comma. The payload sentence wins,
  // so the JSON is checked before the profile is used, and no request goes out.
  EXPECT_EQ(refused("invoke_lambda_function", {{"profile", "nobody"}, {"functionArn", "x"}, {"payload", "[1,2,]"}}),
            "Lambda invocation payload must be valid JSON");
  EXPECT_EQ(fake().requests().size(), 0u);
  EXPECT_EQ(refused("invoke_lambda_function", {{"profile", "denied"}, {"functionArn", "orders-api"}, {"payload", "{}"}}),
            "AWS profile 'denied' does not have permission to invoke Lambda function. Grant lambda:InvokeFunction on the selected function.");
}

}  // namespace lambda_commands_itest
