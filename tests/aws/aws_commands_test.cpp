#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "aws/loaders.hpp"
#include "support/command_harness.hpp"
#include "support/temp_home.hpp"

namespace calderix {
namespace {

using testing::CommandHarness;
using testing::TempHome;

TEST(AwsCommands, ListAwsProfilesAnswersTheNamesOfBothFiles) {
  TempHome home;
  std::filesystem::create_directories(home.home() / ".aws");
  std::ofstream(home.home() / ".aws/config") << "[profile dev]\n[sso-session corp]\n";
  std::ofstream(home.home() / ".aws/credentials") << "[default]\n";
  ::unsetenv("AWS_CONFIG_FILE");
  ::unsetenv("AWS_SHARED_CREDENTIALS_FILE");
  CommandHarness commands;
  EXPECT_NE(commands.backend().app().state<aws::AwsProfileClientState>(), nullptr);
  EXPECT_EQ(commands.ok("list_aws_profiles"), Json::parse(R"(["default","dev"])"));
}

}  // namespace
}  // namespace calderix
