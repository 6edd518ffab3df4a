/*
 * Checks how an SSM session is opened in a terminal: the inputs are checked, the tools looked up,
 * a private one-use script written, and a terminal started on it. The fixture swaps the launcher's
 * clock, tool lookup and start step for recorded ones, so most tests start no process. The later
 * tests bring back real parts of the launcher and put small shell scripts in place of the
 * terminal, the AWS CLI and the plugin.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <thread>

#include "ec2/ssm_terminal.hpp"
#include "core/errors.hpp"
#include "core/process/spawn_detached.hpp"
#include "support/temp_home.hpp"

namespace ssm_terminal_test {

using namespace calderix;
using namespace calderix::ec2;
namespace fs = std::filesystem;

namespace {

using calderix::testing::read_file;

// The launcher's callbacks capture this and read the members when called, so a test can change
// aws, plugin or start_failure after SetUp and the next call sees it.
class SsmTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir / "scripts");
    ::chmod((dir / "scripts").c_str(), 0700);
    launcher.folder = dir / "scripts";
    // A frozen clock makes the script's name predictable, and makes two sessions for the same
    // instance collide on purpose.
    launcher.now_ns = [] { return std::int64_t{1700000000123456789}; };
    launcher.find_tool = [this](std::string_view name) -> std::optional<std::string> {
      if (name == "aws" && aws) return aws;
      if (name == "session-manager-plugin" && plugin) return plugin;
      return std::nullopt;
    };
    launcher.start = [this](const std::vector<std::string>& argv) -> std::optional<std::string> {
      started.push_back(argv);
      // The script is read at the moment of the start because a failed start deletes it
      // afterwards. Its path is the last argument.
      if (!argv.empty()) script_at_start = read_file(argv.back());
      // An empty optional means the terminal started; a string carries the reason it did not.
      return start_failure;
    };
  }

  // temp must stay above dir, since members are initialised in order and dir refers to a path
  // inside temp.
  calderix::testing::TempDir temp{"ssm-test-"};
  const fs::path& dir = temp.path();
  TerminalLauncher launcher;
  std::optional<std::string> aws = "/usr/local/bin/aws";
  std::optional<std::string> plugin = "/usr/local/sessionmanagerplugin/bin/session-manager-plugin";
  std::optional<std::string> start_failure;
  std::vector<std::vector<std::string>> started;
  std::string script_at_start;
};

// Returns the sentence of a UserError, or "(accepted)" if nothing was thrown. Another exception
// type passes through and fails the test.
std::string refusal(std::function<void()> f) {
  try {
    f();
  } catch (const UserError& e) {
    return e.what();
  }
  return "(accepted)";
}

}  // namespace

TEST(SsmTerminalText, QuotingAndScript) {
  // A single quote cannot be escaped inside single quotes, so the quoting closes, adds an escaped
  // quote and opens again.
  EXPECT_EQ(shell_quote("O'Brien"), "'O'\\''Brien'");
  EXPECT_EQ(shell_quote("$(x) `y` \"z\""), "'$(x) `y` \"z\"'");
  // The script removes itself before exec, because exec replaces the shell and no later line would
  // run. The plugin's folder goes to the front of PATH so that the AWS CLI can find the plugin.
  EXPECT_EQ(ssm_script("/opt/O'Brien/aws", "/plug in", "i-0123abcd", "dev", "eu-west-1"),
            "#!/bin/bash\n"
            "rm -f -- \"$0\"\n"
            "export PATH='/plug in':\"$PATH\"\n"
            "printf '%s\\n' 'Session Manager: i-0123abcd (dev, eu-west-1). Type exit to end the session.'\n"
            "exec '/opt/O'\\''Brien/aws' ssm start-session --target 'i-0123abcd' --profile 'dev' --region 'eu-west-1'\n");
}

TEST(SsmTerminalText, ProfileAndRegionRules) {
  // The limit is inclusive: 128 characters pass and 129 do not.
  EXPECT_TRUE(is_terminal_safe_profile(std::string(128, 'a')));
  EXPECT_FALSE(is_terminal_safe_profile(std::string(129, 'a')));
  for (const char* ok : {"dev", "a.b_c-d@e+f", "Prod9"}) EXPECT_TRUE(is_terminal_safe_profile(ok)) << ok;
  // A leading dash could be read as an option by the AWS CLI. The last entry is a UTF-8 letter
  // outside ASCII.
  for (const char* bad : {"", "-dev", "my dev", "it's", "$HOME", "d\xc3\xa9v"}) EXPECT_FALSE(is_terminal_safe_profile(bad)) << bad;
  for (const char* ok : {"eu-west-1", "us-gov-west-1"}) EXPECT_TRUE(is_terminal_safe_region(ok)) << ok;
  for (const char* bad : {"", "euwest1", "EU-west-1", "-eu-west", "eu-west-", "eu_west-1"}) {
    EXPECT_FALSE(is_terminal_safe_region(bad)) << bad;
  }
}

TEST_F(SsmTerminal, OpensTheScriptWithExactArgv) {
  // The spaces around all three inputs must be gone from the script name and the arguments below.
  auto result = open_ssm_session(" dev ", " eu-west-1 ", " i-0123456789abcdef0 ", launcher);
  EXPECT_EQ(to_json(result).dump(), R"({"opened":true,"missing":[]})");
  const auto script = dir / "scripts" / "calderix-ssm-i-0123456789abcdef0-1700000000123456789.command";
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0], (std::vector<std::string>{"x-terminal-emulator", "-e", script.string()}));
  EXPECT_EQ(script_at_start, ssm_script(*aws, "/usr/local/sessionmanagerplugin/bin", "i-0123456789abcdef0", "dev", "eu-west-1"));
  struct stat st {};
  ASSERT_EQ(::stat(script.c_str(), &st), 0);
  // The first check lets no group or other permission through; the next one wants read, write and
  // execute for the owner.
  EXPECT_EQ(st.st_mode & 0777 & ~0700, 0u);
  EXPECT_EQ(st.st_mode & 0700, 0700u);

  // Same name again: the file exists, so creation fails.
  EXPECT_TRUE(refusal([&] { open_ssm_session("dev", "eu-west-1", "i-0123456789abcdef0", launcher); })
                  .starts_with("Could not prepare the terminal session: "));
}

TEST_F(SsmTerminal, RefusalsInOrderAndMissingTools) {
  // The first call has a bad ID and a bad profile name, the second only the profile name and
  // region left to fault, so the sentences show the order of the checks: ID, profile, region.
  EXPECT_EQ(refusal([&] { open_ssm_session("bad name", "x", "I-0123abcd", launcher); }), "Choose a valid EC2 instance ID.");
  EXPECT_EQ(refusal([&] { open_ssm_session("bad name", "x", "i-0123abcd", launcher); }),
            "This profile name cannot be passed to a terminal safely. Copy the SSM command instead.");
  EXPECT_EQ(refusal([&] { open_ssm_session("dev", "", "i-0123abcd", launcher); }), "Choose a valid AWS region.");

  // A missing tool is no error: the call returns opened false and lists what to install, with the
  // AWS CLI first if both are absent.
  plugin.reset();
  EXPECT_EQ(to_json(open_ssm_session("dev", "eu-west-1", "i-0123abcd", launcher)).dump(),
            R"({"opened":false,"missing":[{"name":"Session Manager plugin","installUrl":")" +
                std::string(kPluginInstallUrl) + R"("}]})");
  aws.reset();
  auto both = open_ssm_session("dev", "eu-west-1", "i-0123abcd", launcher);
  ASSERT_EQ(both.missing.size(), 2u);
  EXPECT_EQ(both.missing[0].name, "AWS CLI");
  // The tools are looked up before anything is written, so a session that cannot run leaves
  // neither a process nor a file.
  EXPECT_TRUE(started.empty());
  EXPECT_TRUE(fs::is_empty(dir / "scripts"));
}

TEST_F(SsmTerminal, TerminalThatCannotStartLeavesNoScript) {
  start_failure = "No such file or directory";
  EXPECT_EQ(refusal([&] { open_ssm_session("dev", "eu-west-1", "i-0123abcd", launcher); }),
            "Could not open a terminal. Copy the SSM command and run it in your terminal instead.");
  EXPECT_EQ(started.size(), 1u);
  EXPECT_TRUE(fs::is_empty(dir / "scripts"));
  // A bare name has no folder to put on PATH. start_failure is still set, yet the answer is a
  // different sentence, so the path is checked before the terminal is started.
  plugin = "session-manager-plugin";  // no folder
  EXPECT_EQ(refusal([&] { open_ssm_session("dev", "eu-west-1", "i-0123abcd", launcher); }),
            "The AWS CLI or Session Manager plugin path is not valid text.");
}

// The real launcher with terminals that end at once: a failing one is reported and its script
// deleted; one that ends with status 0 has taken the script. The grace period is long, so only
// the terminal's own end can make these calls return in time.
TEST_F(SsmTerminal, TerminalThatFailsAtOnceIsReportedAndItsScriptDeleted) {
  // This folder goes to the front of PATH, so the x-terminal-emulator written below is found
  // before an installed one.
  const fs::path bin = dir / "bin";
  fs::create_directories(bin);
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (bin.string() + ":" + old_path).c_str(), 1);
  // Only the folder, the tool lookup and the clock are replaced; the start step stays the real
  // one.
  TerminalLauncher real = TerminalLauncher::system(std::chrono::minutes(5));
  real.folder = launcher.folder;
  real.find_tool = launcher.find_tool;
  struct Case {
    const char* terminal;
    const char* instance;
    bool opened;
  };
  const Case cases[] = {{"exit 1", "i-0123abcd", false}, {"exit 0", "i-0123abce", true}};
  for (const auto& c : cases) {
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is made executable and run.
    std::ofstream(bin / "x-terminal-emulator") << "#!/bin/sh\n" << c.terminal << "\n";
    fs::permissions(bin / "x-terminal-emulator", fs::perms::owner_all);
    real.now_ns = [] { return std::int64_t{42}; };
    const std::string answer = refusal([&] { open_ssm_session("dev", "eu-west-1", c.instance, real); });
    const fs::path script = dir / "scripts" / (std::string("calderix-ssm-") + c.instance + "-42.command");
    if (c.opened) {
      EXPECT_EQ(answer, "(accepted)") << c.terminal;
      EXPECT_TRUE(fs::exists(script)) << c.terminal;
    } else {
      EXPECT_EQ(answer, "Could not open a terminal. Copy the SSM command and run it in your terminal instead.");
      EXPECT_FALSE(fs::exists(script)) << c.terminal;
    }
  }
  ::setenv("PATH", old_path.c_str(), 1);
}

// The script's folder lives in the session's runtime folder: a name another user made first in
// the shared temporary folder blocks nothing, and a folder there that is not a real folder of
// this user is refused with the could-not-prepare sentence.
TEST_F(SsmTerminal, PrivateFolderIsTheUsersOwnAndCannotBeTakenFirst) {
  // The value is copied into a string because a later setenv may invalidate the pointer from
  // getenv. nullopt keeps an unset variable apart from an empty one.
  const auto saved = [](const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  };
  const auto put_back = [](const char* name, const std::optional<std::string>& v) {
    if (v) ::setenv(name, v->c_str(), 1); else ::unsetenv(name);
  };
  const auto old_tmp = saved("TMPDIR"), old_runtime = saved("XDG_RUNTIME_DIR");
  ::setenv("TMPDIR", dir.c_str(), 1);
  // What another user could have made first under the old fixed name.
  std::ofstream(dir / ("calderix-" + std::to_string(::getuid()))) << "taken";
  const fs::path runtime = dir / "run";
  fs::create_directory(runtime);
  fs::permissions(runtime, fs::perms::owner_all);
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  const auto folder = private_temp_folder();
  // The result follows XDG_RUNTIME_DIR, although TMPDIR is set and holds the file planted above.
  EXPECT_EQ(folder, runtime / "dev.calderix.Calderix");
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A link where the folder belongs is no folder of this user's.
  fs::remove(folder);
  // The link leads to a real folder of this user, so a check that followed links would accept it.
  // Only looking at the link itself can refuse it.
  fs::create_directory_symlink(dir, folder);
  EXPECT_TRUE(refusal([] { private_temp_folder(); }).starts_with("Could not prepare the terminal session: "));
  put_back("TMPDIR", old_tmp);
  put_back("XDG_RUNTIME_DIR", old_runtime);
}

// The real launcher with a stand-in terminal that runs the script: the shell receives the
// exact aws path (a quote in its folder name) and arguments, and the script removes itself.
TEST_F(SsmTerminal, FakeTerminalRunsTheScriptWithExactArguments) {
  const char* src = std::getenv("CALDERIX_SOURCE_DIR");
  ASSERT_NE(src, nullptr);
  // The quote, the space and $HOME in the name would each break or change the path if the script
  // did not quote it.
  const fs::path tools = dir / "O'Brien $HOME tools";
  fs::create_directories(tools);
  const fs::path args_log = dir / "aws-args";
  {
    std::ofstream(tools / "aws") << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << args_log.string()
                                 << ".part'\nprintf '%s\\n' \"$PATH\" | cut -d: -f1 >> '" << args_log.string() << ".part'\nmv '"
                                 << args_log.string() << ".part' '" << args_log.string() << "'\n";
    std::ofstream(tools / "session-manager-plugin") << "#!/bin/sh\n";
  }
  fs::permissions(tools / "aws", fs::perms::owner_all);
  fs::permissions(tools / "session-manager-plugin", fs::perms::owner_all);
  aws = (tools / "aws").string();
  plugin = (tools / "session-manager-plugin").string();

  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (std::string(src) + "/tests/fakes/bin:" + old_path).c_str(), 1);
  const fs::path log = dir / "terminal.log";
  ::setenv("FAKE_TERMINAL_LOG", log.c_str(), 1);
  ::setenv("FAKE_TERMINAL_RUN", "1", 1);
  // spawn_detached does not wait for the script to finish, hence the polling for the status file
  // below.
  launcher.start = [](const std::vector<std::string>& argv) { return spawn_detached(argv); };

  auto result = open_ssm_session("dev", "eu-west-1", "i-0123abcd", launcher);
  EXPECT_TRUE(result.opened);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The stand-in terminal writes the session's exit status last.
  const fs::path status = dir / "terminal.log.status";
  // The deadline keeps a script that never ends from hanging the test; the checks below then fail
  // instead.
  while (!fs::exists(status) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::setenv("PATH", old_path.c_str(), 1);
  ::unsetenv("FAKE_TERMINAL_RUN");
  const auto script = dir / "scripts" / "calderix-ssm-i-0123abcd-1700000000123456789.command";
  // The terminal's log holds the number of arguments and then the arguments: the flag and the
  // script path.
  EXPECT_EQ(read_file(log), "2\n-e\n" + script.string() + "\n");
  // The last line is the first PATH entry seen by the AWS CLI, which proves that the plugin's
  // folder was exported unchanged.
  EXPECT_EQ(read_file(args_log), "ssm\nstart-session\n--target\ni-0123abcd\n--profile\ndev\n--region\neu-west-1\n" +
                                     tools.string() + "\n");
  EXPECT_FALSE(fs::exists(script));
  EXPECT_EQ(read_file(status), "0\n");
  EXPECT_EQ(read_file(dir / "terminal.log.session"),
            "Session Manager: i-0123abcd (dev, eu-west-1). Type exit to end the session.\n");
}

}  // namespace ssm_terminal_test
