#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "aws/loaders.hpp"
#include "app/backend.hpp"
#include "support/fake_shell.hpp"
#include "support/reply_probe.hpp"
#include "support/temp_home.hpp"

namespace calderix {
namespace {

using testing::FakeShell;
using testing::ReplyProbe;
using testing::TempHome;

TEST(AwsCommands, ListAwsProfilesAnswersTheNamesOfBothFiles) {
  TempHome home;
  std::filesystem::create_directories(home.home() / ".aws");
  std::ofstream(home.home() / ".aws/config") << "[profile dev]\n[sso-session corp]\n";
  std::ofstream(home.home() / ".aws/credentials") << "[default]\n";
  ::unsetenv("AWS_CONFIG_FILE");
  ::unsetenv("AWS_SHARED_CREDENTIALS_FILE");
  FakeShell shell;
  auto backend = make_backend(shell, {.runtime = {1, 1}, .open_activity_log = false, .install_panic_hook = false});
  EXPECT_NE(backend->app().state<aws::AwsProfileClientState>(), nullptr);
  ReplyProbe probe;
  ASSERT_TRUE(backend->dispatcher().dispatch(CommandCall{.name = "list_aws_profiles", .reply = probe.handle()}));
  auto answer = probe.wait();
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->ok);
  EXPECT_EQ(answer->value, Json::parse(R"(["default","dev"])"));
}

}  // namespace
}  // namespace calderix
