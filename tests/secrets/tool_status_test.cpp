#include "secrets/tool_status.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "secrets/tool_environment.hpp"
#include "secrets/workspace_registry.hpp"
#include "support/run_task.hpp"
#include "support/temp_home.hpp"

namespace calderix::secrets {
namespace {
namespace fs = std::filesystem;
using testing::run_task;
using testing::TempHome;

void script(const fs::path& path, const std::string& body) {
  std::ofstream(path) << "#!/bin/sh\n" << body;
  ::chmod(path.c_str(), 0755);
}

TEST(ToolStatus, ProbesTheConfiguredPathAndCutsItsFirstLine) {
  TempHome home;
  fs::create_directories(home.root() / "bin");
  script(home.root() / "bin/sops", "printf 'sops 3.9.1 (latest)\\r\\nsecond line\\n'; exit 3\n");
  script(home.root() / "bin/long", "printf '%0100d\\n' 0\n");
  script(home.root() / "bin/hang", "exec sleep 30\n");
  const std::string bin = (home.root() / "bin").string();

  auto status = run_task(probe_tool_version("sops", {"--version"}, " " + bin + "/sops "));
  EXPECT_EQ(status.path, bin + "/sops");
  EXPECT_EQ(status.version, "sops 3.9.1 (latest)");  // a non-zero exit still reports the version
  EXPECT_FALSE(status.error.has_value());

  status = run_task(probe_tool_version("sops", {}, bin + "/long"));
  EXPECT_EQ(status.version, std::string(80, '0') + "\xE2\x80\xA6");

  status = run_task(probe_tool_version("sops", {}, bin + "/hang", std::chrono::milliseconds(200)));
  EXPECT_EQ(status.path, bin + "/hang");
  EXPECT_FALSE(status.version.has_value());
  EXPECT_EQ(status.error, "hang timed out.");

  status = run_task(probe_tool_version("sops", {}, std::string("bin/sops")));
  EXPECT_EQ(status.error, "Use an absolute path.");
  EXPECT_FALSE(status.path.has_value());
}

// A probe that prints no version says why, never `version: null, error: null`.
TEST(ToolStatus, AProbeThatPrintsNoVersionSaysWhy) {
  TempHome home;
  fs::create_directories(home.root() / "bin");
  const fs::path bin = home.root() / "bin";
  struct Case {
    std::string script;
    std::string error;
  };
  for (const auto& c : std::vector<Case>{
           {"echo 'error loading config: no such file' >&2; echo 'second' >&2; exit 1\n",
            "sops did not print its version (exit status 1): error loading config: no such file"},
           {"exit 2\n", "sops did not print its version (exit status 2)."},
           {"printf '   \\n'\n", "sops did not print its version (exit status 0)."},
           {"printf '\\377\\376\\n'; exit 0\n", "sops did not print its version (exit status 0)."},
           {"kill -9 $$\n", "sops did not print its version (ended by signal 9)."},
       }) {
    script(bin / "sops", c.script);
    const auto status = run_task(probe_tool_version("sops", {"--version"}, (bin / "sops").string()));
    EXPECT_FALSE(status.version.has_value()) << c.script;
    EXPECT_EQ(status.error, c.error) << c.script;
  }
  fs::remove(bin / "sops");
  std::ofstream(bin / "sops") << "not a program";
  ::chmod((bin / "sops").c_str(), 0644);
  EXPECT_TRUE(run_task(probe_tool_version("sops", {}, (bin / "sops").string())).error.has_value());
}

TEST(ToolStatus, SetToolPathsChecksBeforeStoring) {
  TempHome home;
  fs::create_directories(home.root() / "bin");
  std::ofstream(home.root() / "bin/plain") << "x";
  try {
    secrets_set_tool_paths(ToolPaths{(home.root() / "bin/plain").string(), std::nullopt});
    FAIL();
  } catch (const UserError& e) {
    EXPECT_STREQ(e.what(), "The configured sops path is not an executable file.");
  }
  EXPECT_FALSE(fs::exists(workspace_file_path()));
  EXPECT_FALSE(secrets_set_tool_paths(ToolPaths{"  ", std::nullopt}).tools.sops.has_value());
}

TEST(ToolEnvironment, OnlyTheChosenVariables) {
  ::setenv("AWS_ACCESS_KEY_ID", "AKIAEXAMPLEEXAMPLE12", 1);
  ::setenv("AWS_REGION", "eu-west-1", 1);
  ::setenv("AWS_CONFIG_FILE", "/tmp/aws-config", 1);
  ::unsetenv("AWS_SHARED_CREDENTIALS_FILE");
  auto env = tool_environment("/opt/homebrew/bin/terraform", std::string("prod"), true);
  ::unsetenv("AWS_ACCESS_KEY_ID");
  ::unsetenv("AWS_REGION");
  ::unsetenv("AWS_CONFIG_FILE");
  std::vector<std::string> names;
  for (const auto& [k, v] : env) names.push_back(k);
  EXPECT_EQ(env[0], (std::pair<std::string, std::string>{"PATH", "/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin"}));
  EXPECT_EQ(names, (std::vector<std::string>{"PATH", "AWS_SDK_LOAD_CONFIG", "HOME", "AWS_PROFILE", "TF_IN_AUTOMATION",
                                             "AWS_CONFIG_FILE"}));
  auto sops = tool_environment("/usr/local/bin/sops", std::nullopt, false);
  EXPECT_EQ(sops[0].second, "/usr/local/bin:/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin");
  for (const auto& [k, v] : sops) EXPECT_TRUE(k != "AWS_PROFILE" && k != "TF_IN_AUTOMATION" && k != "AWS_REGION") << k;
}

}  // namespace
}  // namespace calderix::secrets
