/*
 * Builds temporary folder trees and checks which executable a bare name leads to: the PATH entries
 * in order, then fixed folders and those under the home, unless a configured path decides. The
 * environment is passed in, so PATH and home of the test process play no part. find_executable
 * answers with an optional, while resolve_tool_path reports a refusal as a UserError.
 */
#include "core/process/executable_lookup.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "core/errors.hpp"
#include "support/temp_home.hpp"

namespace calderix {
namespace {

namespace fs = std::filesystem;

class ExecutableLookup : public ::testing::Test {
 protected:
  std::string folder(const std::string& name) {
    fs::create_directories(root_ / name);
    return (root_ / name).string();
  }
  std::string tool(const std::string& dir, const std::string& name, unsigned mode = 0755) {
    std::string p = folder(dir) + "/" + name;
    // The stream is a temporary, so the file is written and closed before its mode is set.
    std::ofstream(p) << "#!/bin/sh\n";
    ::chmod(p.c_str(), mode);
    return p;
  }
  // Gives the error text, or the resolved path if nothing was refused, so one comparison covers
  // both outcomes.
  static std::string refusal(const std::string& name, const std::optional<std::string>& configured,
                             const LookupEnvironment& env) {
    try {
      return resolve_tool_path(name, configured, env);
    } catch (const UserError& e) {
      return e.what();
    }
  }

  testing::TempDir dir_{"calderix-lookup-"};
  // dir_ must stay declared above root_, whose initialiser calls into it.
  const fs::path& root_ = dir_.path();
};

TEST_F(ExecutableLookup, SearchesPathInOrderThenFixedFolders) {
  std::string a = folder("a");
  std::string in_b = tool("b", "calderix-tool-x");
  tool("c", "calderix-tool-x");
  // Folder a exists but is empty, and b and c both hold the tool, so b wins by its place.
  LookupEnvironment env{a + ":" + (root_ / "b").string() + ":" + (root_ / "c").string(), std::nullopt};
  EXPECT_EQ(find_executable("calderix-tool-x", env), in_b);
  EXPECT_EQ(resolve_tool_path("calderix-tool-x", std::nullopt, env), in_b);
  // Without PATH the fixed folders are still searched.
  LookupEnvironment bare{std::nullopt, std::nullopt};
  EXPECT_EQ(find_executable("sh", bare), "/usr/bin/sh");
  EXPECT_FALSE(find_executable("calderix-tool-x", bare));
}

TEST_F(ExecutableLookup, SkipsRelativeEntriesFoldersAndNonExecutables) {
  std::string plain = tool("plain", "calderix-tool-y", 0644);
  fs::create_directories(root_ / "dir" / "calderix-tool-y");
  std::string good = tool("good", "calderix-tool-y");
  fs::create_directories(root_ / "links");
  fs::create_symlink(good, root_ / "links" / "calderix-tool-y");
  fs::create_symlink(root_ / "missing", root_ / "a-dangling");
  // The leading colon makes an empty entry, which must give no match, like the relative one.
  std::string path = ":relative:" + (root_ / "plain").string() + ":" + (root_ / "dir").string() + ":" +
                     (root_ / "links").string();
  LookupEnvironment env{path, std::nullopt};
  // The folder good is not on the path, so the hit comes through the symlink and is reported under
  // the link's own name.
  EXPECT_EQ(find_executable("calderix-tool-y", env), (root_ / "links" / "calderix-tool-y").string());
  // Joined to the fixed folder /usr/bin this name would reach /usr/bin/sh, so it is refused for
  // its form.
  EXPECT_FALSE(find_executable("../bin/sh", env));
}

TEST_F(ExecutableLookup, FindsToolsInTheHomeFolders) {
  std::string home = folder("home");
  std::string mine = tool("home/.local/bin", "calderix-tool-z");
  LookupEnvironment env{std::nullopt, home};
  EXPECT_EQ(find_executable("calderix-tool-z", env), mine);
  EXPECT_EQ(resolve_tool_path("calderix-tool-z", std::nullopt, env), mine);
}

TEST_F(ExecutableLookup, ChecksAConfiguredPathAndNeverFallsBack) {
  std::string exe = tool("x", "sops");
  std::string plain = tool("y", "sops", 0644);
  LookupEnvironment env{std::string("/usr/bin"), std::nullopt};
  EXPECT_EQ(refusal("sops", "  " + exe + " ", env), exe);
  EXPECT_EQ(refusal("sops", "bin/sops", env), "Use an absolute path.");
  EXPECT_EQ(refusal("sops", "/usr/../bin/sh", env), "Paths may not contain '..'.");
  EXPECT_EQ(refusal("sops", plain, env), "The configured sops path is not an executable file.");
  // A folder usually has execute bits too, so checking the mode alone would let it pass.
  EXPECT_EQ(refusal("sops", folder("x"), env), "The configured sops path is not an executable file.");
  EXPECT_EQ(refusal("sops", "/no/such/sops", env), "The configured sops path is not an executable file.");
  // Blank means not configured: the search runs.
  EXPECT_EQ(refusal("calderix-no-such-tool", "   ", env),
            "calderix-no-such-tool was not found. Install it or set its path in Secrets settings.");
}

}  // namespace
}  // namespace calderix
