// What a user reads when a call fails for a reason that is not a permission: one row per cause,
// each made real against the fake endpoint (a TLS listener with a CA of its own, a clock an hour
// ahead, an answer past the bound, one cut off, one nested too deep, one that is no JSON, and a
// service's own multi-line message).
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "aws/call.hpp"
#include "aws/error_text.hpp"
#include "aws/fault_text.hpp"
#include "aws_test_support.hpp"
#include "core/errors.hpp"
#include "aws/credential_texts.hpp"
#include "aws/credentials/profile_credentials.hpp"
#include "aws/credentials/sso_token.hpp"
#include "dynamodb/dynamodb_texts.hpp"
#include "family_sentences.hpp"
#include "support/temp_home.hpp"

namespace calderix::aws {
namespace {

using testing::FakeAws;
using testing::run_task;

std::string nest(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

struct CauseCase {
  const char* cause;
  std::function<void(const FakeAws&)> arrange;
  std::string expected;  // "{seconds}" stands for the clock difference
  const ServiceInfo* service = &services::logs;
  const char* operation = "DescribeLogGroups";
  std::size_t max_answer_bytes = 0;
  bool over_tls = false;
};

class FailureSentences : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { fake_ = new FakeAws(); }
  static void TearDownTestSuite() { delete fake_; }
  void SetUp() override {
    if (!fake_->available()) GTEST_SKIP() << "the fake AWS endpoint could not start";
    fake_->reset();
  }

  // The sentence aws::call answers for the row, on one attempt.
  std::string sentence(const CauseCase& c, Action action) const {
    HttpSettings settings{std::chrono::milliseconds(2000), std::chrono::milliseconds(5000)};
    if (c.max_answer_bytes) settings.max_answer_bytes = c.max_answer_bytes;
    auto http = std::make_shared<HttpClient>(&test::transfer_pool(), settings);
    std::string url = fake_->url();
    if (c.over_tls) url = "https://localhost:" + std::to_string(fake_->control("GET", "/ssm/agent")["port"].get<int>());
    ServiceClient client(test::endpoint_config(url, http, sleeps_), *c.service);
    try {
      run_task(call(client, c.operation, Json::object(), action, {}, CallOptions{.max_attempts = 1}));
    } catch (const UserError& e) {
      return e.what();
    }
    return "no failure";
  }

  static FakeAws* fake_;
  test::RecordedSleeps sleeps_;
};

FakeAws* FailureSentences::fake_ = nullptr;

const Action kListGroups{"list log groups", "logs:DescribeLogGroups"};

TEST_F(FailureSentences, EachCauseIsNamed) {
  const Json no_groups = Json::parse(R"({"response": {"logGroups": []}})");
  std::string big;
  while (big.size() < 100 * 1024) big += R"({"logGroupName": "/aws/lambda/a-function-with-a-long-name"},)";
  big.pop_back();
  const CauseCase cases[] = {
      {"a certificate no trusted root signed", [](const FakeAws&) {},
       "Could not list log groups: the server's TLS certificate could not be verified. If your network inspects TLS "
       "through a proxy, point AWS_CA_BUNDLE (or ca_bundle in the profile) at the proxy's CA bundle (PEM), then try "
       "again.",
       &services::logs, "DescribeLogGroups", 0, true},
      {"a clock an hour behind AWS's",
       [&](const FakeAws& f) {
         f.fixture("logs", "DescribeLogGroups", no_groups);
         f.control("POST", "/clock", {{"offsetSeconds", 3600}});
       },
       "AWS refused the request to list log groups because this computer's clock is {seconds} seconds behind AWS's "
       "time. Set the clock right (turn on automatic time), then try again."},
      {"an answer past the bound",
       [&](const FakeAws& f) {
         f.fixture("logs", "DescribeLogGroups", {{"response", Json::parse(R"({"logGroups": [)" + big + "]}")}});
       },
       "Could not list log groups: AWS's answer is larger than the 64 KiB Calderix reads into memory. Ask for less (a "
       "filter or a smaller page), then try again.",
       &services::logs, "DescribeLogGroups", 64 * 1024},
      {"an answer cut off", [](const FakeAws& f) { f.fault({{"kind", "cut"}, {"count", 1}}); },
       "Could not list log groups: AWS's answer broke off before its end. Try again."},
      {"an answer nested too deep",
       [](const FakeAws& f) {
         f.fixture("logs", "DescribeLogGroups", {{"response", {{"logGroups", Json::parse(nest(200))}}}});
       },
       "Could not list log groups: AWS's answer nests values more than 128 levels deep, deeper than Calderix reads."},
      {"an answer that is no JSON",
       [](const FakeAws& f) {
         f.fault({{"kind", "raw"}, {"status", 200}, {"contentType", "application/x-amz-json-1.1"},
                  {"body", R"({"logGroups": [ {"logGroupName": )"}});
       },
       "Could not list log groups: AWS's answer could not be read. Try again."},
      {"the service's own message, its line breaks kept",
       [](const FakeAws& f) {
         f.fault({{"kind", "error"}, {"code", "ValidationException"}, {"status", 400},
                  {"message", "Invalid FilterExpression: Syntax error; token: \"=\", near: \"a = = b\"\r\nat line 1\x07"}});
       },
       "AWS refused the request to list log groups: Invalid FilterExpression: Syntax error; token: \"=\", near: "
       "\"a = = b\"\nat line 1"},
  };
  for (const CauseCase& c : cases) {
    SCOPED_TRACE(c.cause);
    fake_->reset();
    c.arrange(*fake_);
    const std::string got = sentence(c, kListGroups);
    std::string expected = c.expected;
    if (auto at = expected.find("{seconds}"); at != std::string::npos) {
      // The answer's Date has whole seconds: the difference reads 3599 or 3600.
      const std::string with = got.find(" 3599 seconds") != std::string::npos ? "3599" : "3600";
      expected.replace(at, 9, with);
    }
    EXPECT_EQ(got, expected);
    EXPECT_EQ(got.find("Invalid JSON"), std::string::npos);
    EXPECT_EQ(got.find("permission"), std::string::npos);
  }
}

// The features with sentences of their own name the same causes: the Lambda and Logs sentences
// (which name the profile) show no parser internals, and DynamoDB quotes the service's message instead of
// sending the user to check permissions.
TEST_F(FailureSentences, FeatureSentencesNameTheCauseToo) {
  auto failure_of = [&](const ServiceInfo& service, const char* operation) -> std::exception_ptr {
    auto http = std::make_shared<HttpClient>(&test::transfer_pool(), HttpSettings{});
    ServiceClient client(test::fake_config(*fake_, http, sleeps_), service);
    try {
      run_task(client.call(operation, Json::object(), CallOptions{.max_attempts = 1}));
    } catch (...) {
      return std::current_exception();
    }
    return nullptr;
  };
  fake_->fixture("logs", "DescribeLogGroups", {{"response", {{"logGroups", Json::parse(nest(200))}}}});
  auto deep = failure_of(services::logs, "DescribeLogGroups");
  ASSERT_TRUE(deep);
  try {
    std::rethrow_exception(deep);
  } catch (const AwsError& e) {
    EXPECT_EQ(profile_aws_error_text("dev", "list Lambda functions", e),
              "Could not list Lambda functions: AWS's answer nests values more than 128 levels deep, deeper than "
              "Calderix reads.");
  }

  fake_->reset();
  fake_->fault({{"kind", "error"}, {"code", "ValidationException"}, {"status", 400},
                {"message", "Invalid FilterExpression: Attribute name is a reserved keyword; reserved keyword: size"}});
  auto scan = failure_of(services::dynamodb, "Scan");
  ASSERT_TRUE(scan);
  EXPECT_EQ(dynamodb::dynamodb_error_text("dev", dynamodb::actions::kScan, scan),
            "AWS refused the request to scan DynamoDB table: Invalid FilterExpression: Attribute name is a reserved "
            "keyword; reserved keyword: size");

  fake_->reset();
  fake_->fixture("dynamodb", "GetItem", {{"response", {{"Item", Json::parse(nest(200))}}}});
  auto item = failure_of(services::dynamodb, "GetItem");
  ASSERT_TRUE(item);
  EXPECT_EQ(dynamodb::dynamodb_error_text("dev", dynamodb::actions::kGetItem, item),
            "Could not get DynamoDB item: AWS's answer nests values more than 128 levels deep, deeper than Calderix "
            "reads.");
}

// The figures in the words: a clock ahead or behind, a bound in its unit, and a long or blank
// message of the service.
TEST(FaultSentences, FiguresAndMessagesAsShown) {
  const struct {
    AwsError error;
    std::optional<std::string> sentence;
  } cases[] = {
      {AwsError(AwsErrorKind::Service, "skewed", "RequestTimeTooSkewed", 403).with_fault(AwsFault::ClockSkew, 421),
       "AWS refused the request to list things because this computer's clock is 421 seconds ahead of AWS's time. Set "
       "the clock right (turn on automatic time), then try again."},
      {AwsError(AwsErrorKind::TooLarge, "big").with_fault(AwsFault::TooLarge, 300 * 1024 * 1024),
       "Could not list things: AWS's answer is larger than the 300 MiB Calderix reads into memory. Ask for less (a "
       "filter or a smaller page), then try again."},
      {AwsError(AwsErrorKind::TooLarge, "big").with_fault(AwsFault::TooLarge, 1000),
       "Could not list things: AWS's answer is larger than the 1000 bytes Calderix reads into memory. Ask for less (a "
       "filter or a smaller page), then try again."},
      {AwsError(AwsErrorKind::Service, "  \r\n\t ", "ValidationException", 400), std::nullopt},
      {AwsError(AwsErrorKind::Service, std::string(600, 'v'), "InvalidParameterValueException", 400),
       "AWS refused the request to list things: " + std::string(500, 'v') + "…"},
      {AwsError(AwsErrorKind::Service, "Function not found", "ResourceNotFoundException", 404), std::nullopt},
      {AwsError(AwsErrorKind::DispatchFailure, "io error: connection refused"), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error.full_text());
    auto text = transport_fault_text(c.error, "list things");
    if (!text) text = service_message_text(c.error, "list things");
    EXPECT_EQ(text, c.sentence);
  }
}

// One fault, one sentence, in every family: each family's sentence maker asks the shared fault
// sentences before its own table, so none of these reads as a missing permission or a raw
// transport word.
TEST(OneFaultOneSentence, EveryFamilyNamesEachFaultAlike) {
  testing::TempDir dir("calderix-faults-");
  MapEnvironment files;
  files.set("HOME", dir.path().string());
  files.set("AWS_CONFIG_FILE", (dir / "config").string());
  files.set("AWS_SHARED_CREDENTIALS_FILE", (dir / "credentials").string());
  std::ofstream(dir / "config") << "[profile dev]\nregion = eu-west-1\n"
                                << "[profile lapsed]\nsso_session = corp\nsso_account_id = 111122223333\n"
                                << "sso_role_name = Dev\n[profile fresh]\nsso_start_url = https://fresh.example/start\n"
                                << "sso_region = eu-west-1\nsso_account_id = 111122223333\nsso_role_name = Dev\n"
                                << "[sso-session corp]\nsso_start_url = https://corp.example/start\n"
                                << "sso_region = eu-west-1\n";
  std::filesystem::create_directories(dir / ".aws/sso/cache");
  std::ofstream(sso_token_cache_path(dir.path().string(), "corp"))
      << Json{{"accessToken", "cached"}, {"expiresAt", "2020-01-01T00:00:00Z"}}.dump();
  // The SSO profiles' failures as the credential chain raises them.
  auto sign_in_failure = [&](const std::string& profile) {
    ChainContext chain;
    chain.env = std::make_shared<MapEnvironment>(files);
    try {
      run_task(profile_credentials(profile, chain)->credentials());
    } catch (...) {
      return std::current_exception();
    }
    ADD_FAILURE() << "credentials loaded for " << profile;
    return std::exception_ptr();
  };

  // The CA bundle's failure as the client raises it, before anything is sent.
  auto http = std::make_shared<HttpClient>(&test::transfer_pool(), HttpSettings{});
  SdkConfig config = test::endpoint_config("https://127.0.0.1:9", http, {});
  config.ca_bundle = (dir / "missing-ca.pem").string();
  config.ca_bundle_setting = "AWS_CA_BUNDLE";
  std::exception_ptr unreadable_bundle;
  try {
    run_task(ServiceClient(config, services::sqs).call("ListQueues", Json::object()));
  } catch (...) {
    unreadable_bundle = std::current_exception();
  }
  ASSERT_TRUE(unreadable_bundle);

  // AWS refusing a request's credentials, the request made with the profile's own credential
  // chain (keys in the files or the environment, a credential_process, an SSO token still
  // valid) against the fake endpoint, which answers `code` to the call.
  std::ofstream(dir / "credentials") << "[keys]\naws_access_key_id = " << FakeAws::kAccessKeyId
                                     << "\naws_secret_access_key = " << FakeAws::kSecretKey << "\n"
                                     << "[session]\naws_access_key_id = ASIAEXAMPLE\naws_secret_access_key = s\n"
                                     << "aws_session_token = lapsed-session\n";
  std::ofstream(dir / "issue-keys") << "#!/bin/sh\necho '{\"Version\": 1, \"AccessKeyId\": \"" << FakeAws::kAccessKeyId
                                    << "\", \"SecretAccessKey\": \"" << FakeAws::kSecretKey << "\"}'\n";
  std::filesystem::permissions(dir / "issue-keys", std::filesystem::perms::owner_all);
  std::ofstream(dir / "config", std::ios::app)
      << "[profile ops]\nrole_arn = arn:aws:iam::111122223333:role/Ops\nsource_profile = keys\n"
      << "[profile ci]\ncredential_process = " << (dir / "issue-keys").string() << "\n"
      << "[profile portal]\nsso_session = live\nsso_account_id = 111122223333\nsso_role_name = Dev\n"
      << "[sso-session live]\nsso_start_url = https://live.example/start\nsso_region = eu-west-1\n";
  std::ofstream(sso_token_cache_path(dir.path().string(), "live"))
      << Json{{"accessToken", "live"}, {"expiresAt", "2099-01-01T00:00:00Z"}}.dump();
  FakeAws fake;
  if (!fake.available()) GTEST_SKIP() << "the fake AWS endpoint could not start";
  auto refused_request = [&](const std::string& profile, const char* code,
                             std::vector<std::pair<const char*, std::string>> environment = {}) {
    fake.reset();
    fake.fault({{"kind", "error"}, {"operation", "ListQueues"}, {"code", code}, {"status", 403},
                {"message", "The security token included in the request is invalid"}});
    auto env = std::make_shared<MapEnvironment>(files);
    env->set("AWS_ENDPOINT_URL", fake.url());
    for (const auto& [name, value] : environment) env->set(name, value);
    auto http = std::make_shared<HttpClient>(&test::transfer_pool(), HttpSettings{});
    ChainContext chain;
    chain.env = env;
    chain.http = http;
    SdkConfig request = test::endpoint_config(fake.url(), http, {});
    request.profile = profile;
    request.credentials = profile_credentials(profile, chain);
    try {
      run_task(ServiceClient(request, services::sqs).call("ListQueues", Json::object(), CallOptions{.max_attempts = 1}));
    } catch (...) {
      return std::current_exception();
    }
    ADD_FAILURE() << "no refusal for " << profile;
    return std::exception_ptr();
  };

  const std::string missing = missing_profile_error("ghost", files).message();
  const std::string expired =
      process_expired_text("ci", "/usr/local/bin/issue-keys", "2026-01-01T00:00:00Z");
  const struct {
    const char* fault;
    std::exception_ptr failure;
    std::string expected;  // "{action}" stands for the family's action
  } faults[] = {
      {"certificate not trusted",
       std::make_exception_ptr(AwsError(AwsErrorKind::DispatchFailure, "io error: SSL peer certificate or SSH remote key was not OK")
                                   .with_fault(AwsFault::Certificate)),
       "Could not {action}: the server's TLS certificate could not be verified. If your network inspects TLS through a "
       "proxy, point AWS_CA_BUNDLE (or ca_bundle in the profile) at the proxy's CA bundle (PEM), then try again."},
      {"CA bundle unreadable", unreadable_bundle,
       "The CA bundle " + (dir / "missing-ca.pem").string() + " (AWS_CA_BUNDLE) could not be read: No such file or directory."},
      {"proxy 407",
       std::make_exception_ptr(AwsError(AwsErrorKind::DispatchFailure, "io error: the proxy asks for a login (407)")
                                   .with_fault(AwsFault::ProxyLogin)
                                   .with_fault_subject("proxy.corp.example:3128")),
       "Could not {action}. The proxy asks for a user name and password (407). Put them in the proxy setting "
       "(HTTPS_PROXY=http://user:password@proxy.corp.example:3128), then try again."},
      {"could not reach", std::make_exception_ptr(AwsError(AwsErrorKind::DispatchFailure, "io error: Couldn't connect to server")),
       "Could not reach AWS to {action}. Check your network connection."},
      {"timed out", std::make_exception_ptr(AwsError(AwsErrorKind::TimedOut, "the request timed out")),
       "Could not reach AWS to {action}. Check your network connection."},
      {"missing profile",
       std::make_exception_ptr(AwsError(AwsErrorKind::Credentials, missing).with_credential_cause(CredentialCause::ProfileNotFound)),
       missing},
      {"SSO token expired", sign_in_failure("lapsed"),
       "The SSO token of AWS profile 'lapsed' has expired. Run `aws sso login --profile lapsed`, then try again."},
      {"SSO token missing", sign_in_failure("fresh"),
       "AWS profile 'fresh' is not signed in: it has no cached SSO token. Run `aws sso login --profile fresh`, then try "
       "again."},
      // AWS refusing the request's credentials, the profile named as the client names it.
      {"AWS says the token expired",
       std::make_exception_ptr(
           AwsError(AwsErrorKind::Service, "The security token included in the request is expired", "ExpiredToken", 403)
               .with_profile("dev")),
       "AWS profile 'dev' is not authenticated: AWS did not accept its credentials (expired or not valid). Run `aws "
       "sso login --profile dev`, then try again."},
      // The same refusal of credentials that SSO gave: the sign-in, as before.
      {"AWS refuses an SSO profile's credentials", refused_request("portal", "ExpiredToken"),
       "AWS profile 'portal' is not authenticated: AWS did not accept its credentials (expired or not valid). Run `aws "
       "sso login --profile portal`, then try again."},
      // Of credentials that did not come from SSO: the step that mends their source, no sign-in.
      {"AWS refuses a profile's access keys", refused_request("keys", "InvalidClientTokenId"),
       "AWS profile 'keys' is not authenticated: AWS did not accept its access keys (expired or not valid). Update "
       "them with `aws configure --profile keys`, then try again."},
      {"AWS says a profile's temporary keys expired", refused_request("session", "ExpiredToken"),
       "AWS profile 'session' is not authenticated: AWS did not accept its temporary access keys (their session token "
       "expired or is not valid). Renew them (aws_access_key_id, aws_secret_access_key and aws_session_token of "
       "profile 'session'), then try again."},
      {"AWS refuses a role whose source has keys", refused_request("ops", "ExpiredTokenException"),
       "AWS profile 'ops' is not authenticated: AWS did not accept the access keys of its source profile 'keys' "
       "(expired or not valid). Update them with `aws configure --profile keys`, then try again."},
      {"AWS refuses the environment's keys",
       refused_request("default", "UnrecognizedClientException",
                       {{"AWS_ACCESS_KEY_ID", FakeAws::kAccessKeyId}, {"AWS_SECRET_ACCESS_KEY", FakeAws::kSecretKey}}),
       "AWS profile 'default' is not authenticated: AWS did not accept the access keys in the environment (expired or "
       "not valid). Set AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY to valid keys, then start Calderix again."},
      {"AWS refuses a credential_process's keys", refused_request("ci", "AuthFailure"),
       "AWS profile 'ci' is not authenticated: AWS did not accept the credentials its credential_process returned "
       "(expired or not valid). Make it return valid keys, then try again."},
      {"expired credential_process keys",
       std::make_exception_ptr(AwsError(AwsErrorKind::Credentials, expired).with_credential_cause(CredentialCause::ProcessFailed)),
       expired},
  };
  EXPECT_EQ(missing.find("'ghost'"), missing.find("'"));  // the profile is what the sentence names first
  for (const auto& f : faults) {
    for (const test::Family& family : test::families()) {
      SCOPED_TRACE(std::string(f.fault) + " / " + family.name);
      std::string expected = f.expected;
      if (auto at = expected.find("{action}"); at != std::string::npos) expected.replace(at, 8, family.action);
      EXPECT_EQ(family.sentence(f.failure), expected);
    }
  }
}

}  // namespace
}  // namespace calderix::aws
