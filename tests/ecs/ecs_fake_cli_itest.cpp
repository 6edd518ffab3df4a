// The fake endpoint's ECS world read by an independent client, the AWS CLI: each operation the
// ECS commands use answers in a shape the CLI's own models accept.
#include <gtest/gtest.h>

#include "core/json/json.hpp"
#include "support/fake_aws.hpp"

namespace ecs_fake_cli_itest {

using namespace calderix;
using namespace calderix::testing;

// Runs a table of ECS calls through the real command-line client against a local FakeAws, then one
// call that has to fail. Without the CLI, or without node or the endpoint, the test is skipped
// rather than failed.
TEST(EcsFakeWithCli, EveryOperationReadsBack) {
  // Starts at -1 so that a probe which never sets the exit code also leads to the skip.
  int probe = -1;
  capture_output({"aws", "--version"}, &probe);
  if (probe != 0) GTEST_SKIP() << "the AWS CLI is not installed";
  FakeAws fake;
  if (!fake.available()) GTEST_SKIP() << "node or the fake endpoint is not available";
  // The config and credentials paths point nowhere, so a developer's own profile cannot change the
  // region, keys or output; the empty pager setting keeps the CLI from opening one.
  const std::vector<std::string> env = {"AWS_ACCESS_KEY_ID=AKIDFAKEECS", "AWS_SECRET_ACCESS_KEY=fake-secret-key",
                                        "AWS_CONFIG_FILE=/nonexistent", "AWS_SHARED_CREDENTIALS_FILE=/nonexistent",
                                        "AWS_PAGER="};
  auto cli = [&](std::vector<std::string> args, int* code) {
    std::vector<std::string> argv = {"aws", "ecs"};
    argv.insert(argv.end(), args.begin(), args.end());
    for (const char* extra : {"--endpoint-url", "", "--region", "eu-west-1", "--output", "json", "--no-paginate"}) {
      argv.push_back(std::string(extra).empty() ? fake.url() : extra);
    }
    return capture_output(argv, code, env);
  };
  const std::string task = "arn:aws:ecs:eu-west-1:123456789012:task/prod/0a1b2c3d4e5f60718293a4b5c6d7e8f9";
  // `pointer` is a JSON pointer into the answer and `expected` is compared with the dump, so
  // strings carry their quotes while the revision number is a bare 1.
  struct Case {
    std::vector<std::string> args;
    std::string pointer;   // a value that must be in the answer
    std::string expected;  // its dump
  };
  // The prefix "web" lists web-api:2 first: the service matches family names by prefix, not as a
  // whole.
  for (const auto& c : std::vector<Case>{
           {{"list-clusters"}, "/clusterArns/0", R"("arn:aws:ecs:eu-west-1:123456789012:cluster/prod")"},
           {{"describe-clusters", "--clusters", "prod", "--include", "SETTINGS"}, "/clusters/0/settings/0/value", R"("enabled")"},
           {{"list-services", "--cluster", "prod"}, "/serviceArns/0", R"("arn:aws:ecs:eu-west-1:123456789012:service/prod/web")"},
           {{"describe-services", "--cluster", "prod", "--services", "web"}, "/services/0/deployments/0/rolloutState", R"("COMPLETED")"},
           {{"update-service", "--cluster", "prod", "--service", "web", "--force-new-deployment"}, "/service/deployments/0/status", R"("PRIMARY")"},
           {{"list-tasks", "--cluster", "prod", "--service-name", "web"}, "/taskArns/0", "\"" + task + "\""},
           {{"describe-tasks", "--cluster", "prod", "--tasks", task}, "/tasks/0/containers/0/name", R"("web")"},
           {{"list-task-definitions", "--family-prefix", "web", "--sort", "DESC"}, "/taskDefinitionArns/0",
            R"("arn:aws:ecs:eu-west-1:123456789012:task-definition/web-api:2")"},
           {{"describe-task-definition", "--task-definition", "web:30", "--include", "TAGS"}, "/tags/0/value", R"("web")"},
           {{"register-task-definition", "--family", "cli", "--container-definitions", R"([{"name":"a","image":"b"}])"},
            "/taskDefinition/revision", "1"},
       }) {
    int code = -1;
    const std::string out = cli(c.args, &code);
    // Stops at a failed call, since its output may be error text that Json::parse would throw on.
    ASSERT_EQ(code, 0) << c.args[0] << ": " << out;
    const Json answer = Json::parse(out);
    // Looked up before at(), which throws on a path that does not exist; the answer is cut to 400
    // characters in the failure message.
    ASSERT_TRUE(answer.contains(Json::json_pointer(c.pointer))) << c.args[0] << ": " << out.substr(0, 400);
    EXPECT_EQ(answer.at(Json::json_pointer(c.pointer)).dump(), c.expected) << c.args[0];
  }
  // Starts at 0, so only a real failing exit code can satisfy the check below.
  int code = 0;
  cli({"describe-services", "--cluster", "gone", "--services", "web"}, &code);
  EXPECT_NE(code, 0) << "a missing cluster is an error";
}

}  // namespace ecs_fake_cli_itest
