// Whether an upgrade replaced the program under the running window, and which version the file
// in its place prints.
#include "desktop/installed_program.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/run_task.hpp"
#include "support/temp_home.hpp"

namespace installed_program_test {

using namespace calderix;
using namespace calderix::desktop;
namespace fs = std::filesystem;
using calderix::testing::run_task;
using calderix::testing::TempDir;

// The unnamed stream is destroyed at the end of its statement, which flushes and closes the file
// before chmod. That order matters, because Linux refuses to execute a file that is still open for
// writing.
void script(const fs::path& path, const std::string& body) {
  std::ofstream(path) << "#!/bin/sh\n" << body;
  ::chmod(path.c_str(), 0755);
}

TEST(InstalledProgram, TheVersionIsTheLastWordOfTheFirstLine) {
  struct Case {
    std::string output;
    std::optional<std::string> version;
  };
  // Reading stops at the first newline, so "more" plays no part in the second case, and blanks
  // around the word are dropped. A blank line, an empty output and bytes that aren't valid UTF-8
  // give no version.
  for (const auto& c : std::vector<Case>{
           {"calderix 1.0.7\n", "1.0.7"},
           {"calderix-headless 1.0.7-beta.202611021200\nmore\n", "1.0.7-beta.202611021200"},
           {"  1.0.8  \n", "1.0.8"},
           {"\n", std::nullopt},
           {"", std::nullopt},
           {"calderix \xff\xfe\n", std::nullopt},
       }) {
    EXPECT_EQ(version_of_line(c.output), c.version) << c.output;
  }
}

// The way dpkg replaces a program: a new file renamed over the old one.
TEST(InstalledProgram, AFileRenamedOverTheProgramIsAReplacement) {
  TempDir dir;
  const fs::path program = dir / "calderix";
  const fs::path running = dir / "running-image";  // stands for /proc/self/exe
  script(program, "echo 'calderix 1.0.6'\n");
  // Both names now lead to one inode, so the program counts as unchanged. The link keeps the old
  // inode reachable after the rename below, as a running process does.
  fs::create_hard_link(program, running);
  EXPECT_FALSE(program_file_replaced(program, running));
  EXPECT_EQ(run_task(version_printed_by(program)), "1.0.6");

  script(dir / "calderix.dpkg-new", "echo 'calderix 1.0.7'\n");
  fs::rename(dir / "calderix.dpkg-new", program);
  EXPECT_TRUE(program_file_replaced(program, running));
  EXPECT_EQ(run_task(version_printed_by(program)), "1.0.7");

  fs::remove(program);
  EXPECT_TRUE(program_file_replaced(program, running));  // removed: no longer what runs
  EXPECT_EQ(run_task(version_printed_by(program)), std::nullopt);
  // Without a program path, or without a running image to compare with, the answer is false. This
  // differs from a removed program, which counts as replaced.
  EXPECT_FALSE(program_file_replaced("", running));
  EXPECT_FALSE(program_file_replaced(program, dir / "no-such-image"));
}

TEST(InstalledProgram, AProgramThatFailsOrHangsHasNoVersion) {
  TempDir dir;
  // The line printed here is well formed, so only the exit status of 1 can rule the version out.
  script(dir / "fails", "echo 'calderix 1.0.7'; exit 1\n");
  // With exec the sleep takes the shell's place, so there is one process to wait for and no child
  // behind it. The 200 ms limit below ends the wait long before the 30 seconds are over.
  script(dir / "hangs", "exec sleep 30\n");
  script(dir / "silent", "exit 0\n");
  EXPECT_EQ(run_task(version_printed_by(dir / "fails")), std::nullopt);
  EXPECT_EQ(run_task(version_printed_by(dir / "hangs", std::chrono::milliseconds(200))), std::nullopt);
  EXPECT_EQ(run_task(version_printed_by(dir / "silent")), std::nullopt);
}

// The running test program itself was not replaced: nothing is due.
TEST(InstalledProgram, TheRunningProgramAnswersItsOwnVersion) {
  const fs::path self = fs::read_symlink("/proc/self/exe");
  const InstalledProgram answer = run_task(read_installed_program(self));
  EXPECT_FALSE(answer.replaced);
  // An empty installed version goes with an unreplaced file here, so it must not be read as a
  // failure to find the version. The running version is filled in regardless.
  EXPECT_FALSE(answer.installed.has_value());
  EXPECT_FALSE(answer.running.empty());
}

}  // namespace installed_program_test
