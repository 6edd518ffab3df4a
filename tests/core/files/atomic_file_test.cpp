#include "core/files/atomic_file.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/errors.hpp"
#include "support/temp_home.hpp"

namespace calderix {
namespace {

namespace fs = std::filesystem;

class AtomicFile : public ::testing::Test {
 protected:
  fs::path path(const std::string& name) const { return dir_ / name; }
  static void put(const fs::path& p, const std::string& content, unsigned mode) {
    std::ofstream(p, std::ios::binary) << content;
    ::chmod(p.c_str(), mode);
  }
  static unsigned mode_of(const fs::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mode & 07777;
  }
  std::vector<std::string> leftovers() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_)) {
      std::string name = e.path().filename().string();
      if (name.rfind(".calderix-", 0) == 0) out.push_back(name);
    }
    return out;
  }
  static std::string refusal(const fs::path& target, const std::string& content) {
    try {
      replace_file_atomically(target, content);
    } catch (const UserError& e) {
      return e.what();
    }
    return "written";
  }

  testing::TempDir temp_{"calderix-atomic-"};
  const fs::path& dir_ = temp_.path();
};

TEST_F(AtomicFile, CreatesANewFileWithTheDefaultMode) {
  replace_file_atomically(path("a.json"), "{}", ReplaceMode{0600});
  EXPECT_EQ(testing::read_file(path("a.json")), "{}");
  EXPECT_EQ(mode_of(path("a.json")), 0600u);
  replace_file_atomically(path("b.json"), "", ReplaceMode{0644});
  EXPECT_EQ(testing::read_file(path("b.json")), "");
  EXPECT_EQ(mode_of(path("b.json")), 0644u);
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(AtomicFile, KeepsTheModeOfAnExistingFileUnlessForced) {
  put(path("t"), "old", 04640);
  replace_file_atomically(path("t"), "new", ReplaceMode{0600});
  EXPECT_EQ(testing::read_file(path("t")), "new");
  EXPECT_EQ(mode_of(path("t")), 0640u);  // set-user-ID dropped
  replace_file_atomically(path("t"), "newer", ReplaceMode{0600, true});
  EXPECT_EQ(mode_of(path("t")), 0600u);
}

TEST_F(AtomicFile, ReplacesASymbolicLinkWithTheModeOfItsTarget) {
  put(path("real"), "old", 0640);
  fs::create_symlink(path("real"), path("link"));
  replace_file_atomically(path("link"), "new", ReplaceMode{0600});
  EXPECT_FALSE(fs::is_symlink(path("link")));
  EXPECT_EQ(testing::read_file(path("link")), "new");
  EXPECT_EQ(mode_of(path("link")), 0640u);
  EXPECT_EQ(testing::read_file(path("real")), "old");
}

TEST_F(AtomicFile, RefusesWithTheSentenceAndLeavesNothing) {
  fs::path missing = path("nope") / "x.json";
  EXPECT_EQ(refusal(missing, "x"), "Could not write to " + (dir_ / "nope").string() + ".");
  EXPECT_FALSE(fs::exists(path("nope")));
  EXPECT_EQ(refusal("x.json", "x"), "Invalid destination path.");
  fs::create_directory(path("folder"));
  fs::create_directory(path("folder") / "inside");
  EXPECT_EQ(refusal(path("folder"), "x"), "Could not replace " + path("folder").string() + ".");
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(AtomicFile, WriterKilledMidWriteLeavesTheOldFileWhole) {
  std::string old_content(10000, 'o');
  put(path("state.json"), old_content, 0600);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The file size limit makes the kernel kill this writer (SIGXFSZ) part-way through.
    struct rlimit limit {4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    try {
      replace_file_atomically(path("state.json"), std::string(1 << 20, 'n'));
    } catch (...) {
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
  EXPECT_EQ(testing::read_file(path("state.json")), old_content);
  // The partial write only ever reached the temporary file.
  ASSERT_EQ(leftovers().size(), 1u);
  EXPECT_EQ(fs::file_size(path(leftovers()[0])), 4096u);
}

TEST_F(AtomicFile, FailedWriteRemovesTheTemporaryFile) {
  put(path("state.json"), "old", 0600);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);  // now the write fails instead
    struct rlimit limit {4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::string r = refusal(path("state.json"), std::string(1 << 20, 'n'));
    ::_exit(r == "Could not write the file." ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(testing::read_file(path("state.json")), "old");
  EXPECT_TRUE(leftovers().empty());
}

// What a save cut short left behind goes; a save under way (changed after the cutoff), other
// files and folders of the same shape stay.
TEST_F(AtomicFile, StaleTemporaryFilesAreRemoved) {
  put(path("settings.json"), "{}", 0600);
  put(path(".calderix-AbCdEf.tmp"), "half", 0600);
  put(path(".calderix-GhIjKl.tmp"), "under way", 0600);
  put(path("calderix-MnOpQr.tmp"), "not ours", 0600);
  fs::create_directory(path(".calderix-folder.tmp"));
  const auto now = fs::file_time_type::clock::now();
  fs::last_write_time(path(".calderix-AbCdEf.tmp"), now - std::chrono::hours(2));
  fs::last_write_time(path("calderix-MnOpQr.tmp"), now - std::chrono::hours(2));
  fs::last_write_time(path(".calderix-folder.tmp"), now - std::chrono::hours(2));
  EXPECT_EQ(remove_stale_temp_files(dir_, now - std::chrono::minutes(1)), 1u);
  EXPECT_FALSE(fs::exists(path(".calderix-AbCdEf.tmp")));
  for (const char* stays : {"settings.json", ".calderix-GhIjKl.tmp", "calderix-MnOpQr.tmp", ".calderix-folder.tmp"})
    EXPECT_TRUE(fs::exists(path(stays))) << stays;
}

}  // namespace
}  // namespace calderix
