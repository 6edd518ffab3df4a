// Where requests go when the environment and the profile both name endpoints, as the AWS SDKs
// decide it, read through real profile files; and the CA bundle a configuration carries.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "aws/endpoints.hpp"
#include "aws/loaders.hpp"
#include "support/run_task.hpp"
#include "support/temp_home.hpp"

namespace calderix::aws {
namespace {

namespace fs = std::filesystem;

// Each case goes through a real config file and the loader, so the order is tested from the text
// of the file to the host that a request would go to.
class EndpointOrder : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(home_.home() / ".aws"); }

  // The configuration of profile "p" for these files and variables.
  SdkConfig load(const std::string& profile_keys, const std::map<std::string, std::string>& vars) {
    // The given keys land directly under the [profile p] header, so they belong to that profile.
    // The services section is written each time but counts only when the keys include services =
    // local. The stream closes with the statement, before the loader opens the file.
    std::ofstream(home_.home() / ".aws/config")
        << "[profile p]\nregion = eu-west-1\n" << profile_keys
        << "[services local]\ndynamodb =\n  endpoint_url = http://services-dynamodb:1\n"
           "cloudwatch_logs =\n  endpoint_url = http://services-logs:2\n";
    // A map of its own keeps endpoint or region variables of the terminal that runs the tests out
    // of the result.
    auto env = std::make_shared<MapEnvironment>();
    env->set("HOME", home_.home().string());
    for (const auto& [k, v] : vars) env->set(k, v);
    ConfigLoader loader = new_config_loader();
    loader.env = env;
    loader.profile = "p";
    return testing::run_task(loader.load());
  }

  testing::TempHome home_;
};

TEST_F(EndpointOrder, EnvironmentFirstThenServicesSectionThenProfileUrl) {
  // Each of these is a whole line with its newline, so the cases can join them freely.
  const std::string services = "services = local\n";
  const std::string url = "endpoint_url = http://profile-url:3\n";
  const std::string ignore = "ignore_configured_endpoint_urls = true\n";
  const std::map<std::string, std::string> service_var = {{"AWS_ENDPOINT_URL_DYNAMODB", "http://env-dynamodb:4"}};
  const std::map<std::string, std::string> global_var = {{"AWS_ENDPOINT_URL", "http://env-global:5"}};
  auto both = service_var;
  // Both variables together show their reach: the service's own one decides for DynamoDB, while
  // Logs and EC2 follow the global one.
  both.insert(global_var.begin(), global_var.end());
  // The three services take different paths through the same settings. With services + url,
  // DynamoDB and Logs go to the hosts of the section, while EC2, which the section does not name,
  // goes on to profile-url. In the later cases, the ignore setting drops overrides from the
  // variables as well as from the file, and its own variable outranks it even when set to false.
  struct Case {
    const char* what;
    std::string keys;
    std::map<std::string, std::string> vars;
    std::string dynamodb;  // the host each service's requests go to
    std::string logs;
    std::string ec2;
  } cases[] = {
      {"nothing configured", "", {}, "dynamodb.eu-west-1.amazonaws.com", "logs.eu-west-1.amazonaws.com",
       "ec2.eu-west-1.amazonaws.com"},
      {"the profile's endpoint_url", url, {}, "profile-url", "profile-url", "profile-url"},
      {"the services section outranks the profile's endpoint_url", services + url, {}, "services-dynamodb",
       "services-logs", "profile-url"},
      {"AWS_ENDPOINT_URL outranks the services section", services + url, global_var, "env-global", "env-global",
       "env-global"},
      {"the service's variable outranks all", services + url, both, "env-dynamodb", "env-global", "env-global"},
      {"an empty variable counts as unset", services,
       {{"AWS_ENDPOINT_URL", ""}, {"AWS_ENDPOINT_URL_DYNAMODB", ""}}, "services-dynamodb", "services-logs",
       "ec2.eu-west-1.amazonaws.com"},
      {"the profile's ignore setting drops every override", services + url + ignore, both,
       "dynamodb.eu-west-1.amazonaws.com", "logs.eu-west-1.amazonaws.com", "ec2.eu-west-1.amazonaws.com"},
      {"the variable drops every override", services + url,
       {{"AWS_ENDPOINT_URL", "http://env-global:5"}, {"AWS_IGNORE_CONFIGURED_ENDPOINT_URLS", "TRUE"}},
       "dynamodb.eu-west-1.amazonaws.com", "logs.eu-west-1.amazonaws.com", "ec2.eu-west-1.amazonaws.com"},
      {"the variable, set, outranks the profile's ignore setting", services + ignore,
       {{"AWS_IGNORE_CONFIGURED_ENDPOINT_URLS", "false"}}, "services-dynamodb", "services-logs",
       "ec2.eu-west-1.amazonaws.com"},
  };
  for (const auto& c : cases) {
    // Names the case in each failure message, since the expectations are the same lines for all
    // cases.
    SCOPED_TRACE(c.what);
    SdkConfig config = load(c.keys, c.vars);
    EXPECT_EQ(resolve_endpoint(config, services::dynamodb).host, c.dynamodb);
    EXPECT_EQ(resolve_endpoint(config, services::logs).host, c.logs);
    EXPECT_EQ(resolve_endpoint(config, services::ec2).host, c.ec2);
  }
}

TEST_F(EndpointOrder, CaBundleFromTheVariableElseTheProfile) {
  // The setting says where the bundle came from, in the spelling the user would look for: the
  // variable's name or the profile key. It is empty when there is no bundle. A variable set to an
  // empty text does not hide the profile's value, so the last case still gives profile.pem and
  // ca_bundle.
  struct Case {
    std::string keys;
    std::map<std::string, std::string> vars;
    std::string bundle;
    std::string setting;
  } cases[] = {
      {"", {}, "", ""},
      {"ca_bundle = /etc/corp/profile.pem\n", {}, "/etc/corp/profile.pem", "ca_bundle"},
      {"ca_bundle = /etc/corp/profile.pem\n", {{"AWS_CA_BUNDLE", "/etc/corp/env.pem"}}, "/etc/corp/env.pem",
       "AWS_CA_BUNDLE"},
      {"ca_bundle = /etc/corp/profile.pem\n", {{"AWS_CA_BUNDLE", ""}}, "/etc/corp/profile.pem", "ca_bundle"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    SdkConfig config = load(c.keys, c.vars);
    EXPECT_EQ(config.ca_bundle, c.bundle);
    EXPECT_EQ(config.ca_bundle_setting, c.setting);
  }
}

}  // namespace
}  // namespace calderix::aws
