/*
 * Runs list_aws_profiles through a whole test back end over a temporary home, and compares the
 * complete JSON answer.
 */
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
  // The sso-session section is no profile, so corp is missing from the expected names.
  std::ofstream(home.home() / ".aws/config") << "[profile dev]\nregion = eu-west-1\n[sso-session corp]\n";
  // The default profile stands in this file alone and has no region, so it is listed but gets no
  // entry under regions.
  std::ofstream(home.home() / ".aws/credentials") << "[default]\n";
  ::unsetenv("AWS_CONFIG_FILE");
  ::unsetenv("AWS_SHARED_CREDENTIALS_FILE");
  ::unsetenv("AWS_DEFAULT_PROFILE");
  ::unsetenv("AWS_REGION");
  ::unsetenv("AWS_DEFAULT_REGION");
  ::setenv("AWS_PROFILE", "dev", 1);
  CommandHarness commands;
  EXPECT_NE(commands.backend().app().state<aws::AwsProfileClientState>(), nullptr);
  // AWS_PROFILE must still be set here, since the expected defaultProfile comes from it.
  const Json answer = commands.ok("list_aws_profiles");
  ::unsetenv("AWS_PROFILE");
  const std::string aws = (home.home() / ".aws/").string();
  EXPECT_EQ(answer, Json({{"profiles", {"default", "dev"}},
                          {"defaultProfile", "dev"},
                          {"regions", {{"dev", "eu-west-1"}}},
                          {"files", {aws + "config", aws + "credentials"}},
                          {"notes", Json::array()}}));
}

}  // namespace
}  // namespace calderix
