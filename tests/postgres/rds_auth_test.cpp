// The aws runner with stand-in `aws` scripts: arguments, output cap, failures, a hang that
// leaves a grandchild, and the folders searched.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "postgres/rds_auth.hpp"
#include "support/run_task.hpp"
#include "support/temp_home.hpp"

namespace calderix::postgres {
namespace {

using calderix::testing::read_file;
using calderix::testing::run_task;
using calderix::testing::TempDir;

// Writes an executable `aws` in dir with the given shell body.
void write_aws(const std::filesystem::path& dir, const std::string& body) {
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "aws") << "#!/bin/sh\n" << body << "\n";
  // A file made by ofstream has no execute permission. The stream is a temporary that closes at
  // the end of its statement, so the script is complete and no longer open for writing when it is
  // run.
  chmod((dir / "aws").c_str(), 0755);
}

// Runs the script as `aws` from dir/bin, the one folder on the lookup path. The user name "a b"
// holds a space, so an argument list split again by a shell would show.
CliRun run(const TempDir& dir, const std::string& body, AwsCliLimits limits = {}) {
  write_aws(dir / "bin", body);
  LookupEnvironment env{(dir / "bin").string(), std::nullopt};
  return run_task(run_aws_cli({"rds", "generate-db-auth-token", "--hostname", "db.example", "--port", "5432",
                               "--username", "a b"},
                              "dev", "eu-west-1", limits, env));
}

const std::string kFailed =
    "AWS authentication failed for profile 'dev' in region 'eu-west-1'; check AWS SSO login and permissions";

TEST(RdsAuth, PassesTheArgumentsAndReturnsTheOutput) {
  TempDir dir;
  // The script writes each argument followed by "|", then the pager setting. `${AWS_PAGER-unset}`
  // gives "unset" only when the variable does not exist, so the expected "pager=[]" means that it
  // is set and empty.
  auto out = run(dir, "printf '%s|' \"$@\" > \"$(dirname \"$0\")/args\"; printf 'pager=[%s]' \"${AWS_PAGER-unset}\" "
                      ">> \"$(dirname \"$0\")/args\"; echo token-value");
  ASSERT_TRUE(out.output) << out.sentence;
  EXPECT_EQ(*out.output, "token-value\n");
  EXPECT_EQ(read_file(dir / "bin/args"),
            "--profile|dev|--region|eu-west-1|--no-cli-pager|rds|generate-db-auth-token|--hostname|db.example|"
            "--port|5432|--username|a b|pager=[]");
}

TEST(RdsAuth, FailuresBecomeOneSentence) {
  struct Case {
    const char* name;
    std::string body;
    bool ok;
  };
  // The cap is inclusive: 262,144 bytes pass whole, and one more fails the run instead of cutting
  // the output short. In "exit 1" a token is printed first, yet the exit status decides.
  const Case cases[] = {
      {"exit 1", "echo token; exit 1", false},
      {"killed by a signal", "kill -9 $$", false},
      {"262,144 bytes", "head -c 262144 /dev/zero | tr '\\0' x", true},
      {"262,145 bytes", "head -c 262145 /dev/zero | tr '\\0' x", false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    auto out = run(dir, c.body);
    EXPECT_EQ(out.output.has_value(), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(out.output->size(), 262144u) << c.name;
    } else {
      EXPECT_EQ(out.sentence, kFailed) << c.name;
    }
  }
}

TEST(RdsAuth, AHangKillsTheWholeGroup) {
  TempDir dir;
  auto started = std::chrono::steady_clock::now();
  // `$!` is the process id of the sleep, and `wait` keeps the shell alive, so the 300 ms limit is
  // what ends the run.
  auto out = run(dir, "sleep 60 & echo $! > \"$(dirname \"$0\")/grandchild\"; wait",
                 AwsCliLimits{std::chrono::milliseconds(300), 262144});
  // Well under the 60 seconds of the sleep, so a runner that waited for the grandchild would fail
  // here.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
  EXPECT_EQ(out.sentence, kFailed);
  auto pid = std::stoi(read_file(dir / "bin/grandchild"));
  bool gone = false;
  for (int i = 0; i < 100 && !gone; ++i) {
    // An empty text means the process is gone. State Z, right after the name in parentheses, is
    // one that has been killed but not yet collected by its parent, which counts as gone too. The
    // loop allows about two seconds.
    auto stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    gone = stat.empty() || stat.find(") Z ") != std::string::npos;
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(gone) << "the grandchild " << pid << " still runs";
}

TEST(RdsAuth, SearchesAbsoluteFoldersOnly) {
  TempDir dir;
  write_aws(dir / "rel", "echo from-relative");
  auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  // Three ways to mean the working folder or one below it, "rel", an empty entry and ".", then an
  // absolute folder that does not exist. With the working folder moved to dir, "rel" would lead to
  // the script if it were followed.
  auto found = find_aws_cli(LookupEnvironment{std::string("rel::.:") + (dir / "nothing").string(), std::nullopt});
  // The working folder belongs to the whole process, so it is put back before any check can end
  // the test.
  std::filesystem::current_path(cwd);
  // An `aws` installed on the machine may still be found; what must not come back is a path that
  // starts with dir.
  if (found.index() == 0) {
    EXPECT_EQ(std::get<0>(found).rfind(dir.path().string(), 0), std::string::npos) << std::get<0>(found);
  }
  auto absolute = find_aws_cli(LookupEnvironment{(dir / "rel").string(), std::nullopt});
  ASSERT_EQ(absolute.index(), 0u);
  EXPECT_EQ(std::get<0>(absolute), (dir / "rel/aws").string());
}

}  // namespace
}  // namespace calderix::postgres
