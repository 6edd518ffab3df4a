// The three programs' command lines, run as the user would run them: --help and --version
// answer on stdout with exit 0 and touch no file, a bad command line is one line and the hint
// on stderr with exit 2, and a taken port is a sentence and exit 1, never an abort.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "core/app_identity.hpp"
#include "core/process/tool_runner.hpp"
#include "support/run_task.hpp"
#include "support/temp_home.hpp"

namespace calderix {
namespace {

namespace fs = std::filesystem;

// The build folder: this test binary sits in its tests/ folder.
fs::path built(const std::string& relative) {
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / relative;
}

std::set<fs::path> files_under(const fs::path& root) {
  std::set<fs::path> found;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) found.insert(it->path());
  return found;
}

// A run in a home of its own, with no display: --help and friends must not need one.
ToolOutput run(const testing::TempDir& home, const fs::path& program, std::vector<std::string> args) {
  ToolInvocation call;
  call.program = program.string();
  call.arguments = std::move(args);
  call.environment = {{"HOME", home.path().string()},
                      {"XDG_CONFIG_HOME", (home.path() / "config").string()},
                      {"XDG_DATA_HOME", (home.path() / "data").string()},
                      {"XDG_CACHE_HOME", (home.path() / "cache").string()},
                      {"XDG_RUNTIME_DIR", (home.path() / "run").string()},
                      {"PATH", "/usr/bin:/bin"}};
  call.timeout = std::chrono::seconds(60);
  return testing::run_task(run_tool(std::move(call)));
}

struct Case {
  const char* program;  // below the build folder
  std::vector<std::string> args;
  int exit_code;
  std::string out;  // a line that stdout holds; empty: stdout is empty
  std::string err;  // a line that stderr holds; empty: stderr is empty
};

std::string hint(const std::string& name) { return "Try '" + name + " --help' for more information."; }

TEST(CommandLine, HelpVersionAndBadOptionsOfEveryProgram) {
  const std::string version = "calderix " + std::string(kAppVersion);
  const Case cases[] = {
      {"src/calderix-headless", {"--help"}, 0, "Usage: calderix-headless --serve [--port N]", ""},
      {"src/calderix-headless", {"-h"}, 0, "Usage: calderix-headless --serve [--port N]", ""},
      {"src/calderix-headless", {"--serve", "--help"}, 0, "Usage: calderix-headless --serve [--port N]", ""},
      {"src/calderix-headless", {"--version"}, 0, version, ""},
      {"src/calderix-headless", {"--bogus"}, 2, "", "calderix-headless: unknown option '--bogus'"},
      {"src/calderix-headless", {}, 2, "", hint("calderix-headless")},
      {"src/calderix-headless", {"--serve", "--port", "12abc"}, 2, "",
       "calderix-headless: --port takes a whole number from 1 to 65535, not '12abc'"},
      {"src/calderix-headless", {"--serve", "--port", "0"}, 2, "", hint("calderix-headless")},
      {"src/calderix-headless", {"--serve", "--port", "65536"}, 2, "", hint("calderix-headless")},
      {"src/calderix-headless", {"--serve", "--port", "-1"}, 2, "", hint("calderix-headless")},
      {"src/calderix-headless", {"--serve", "--port", " 80"}, 2, "", hint("calderix-headless")},
      {"src/calderix-headless", {"--serve", "--port"}, 2, "", "calderix-headless: --port needs a value"},
      {"src/calderix-headless", {"--serve", "extra"}, 2, "", "calderix-headless: unexpected argument 'extra'"},
      {"src/calderix-headless", {"--invoke", "x"}, 2, "", hint("calderix-headless")},
      {"src/calderix", {"--help"}, 0, "Usage: calderix [OPTION...] [URL...]", ""},
      {"src/calderix", {"--version"}, 0, version, ""},
      {"src/calderix", {"--bogus"}, 2, "", "calderix: unknown option '--bogus'"},
      {"src/calderix", {"calderix://alarms", "--nope"}, 2, "", hint("calderix")},
      {"src/widgets/calderix-widgets", {"--help"}, 0, "Usage: calderix-widgets [--redacted]", ""},
      {"src/widgets/calderix-widgets", {"--timeline", "alarms", "--help"}, 0, "Usage: calderix-widgets [--redacted]", ""},
      {"src/widgets/calderix-widgets", {"--version"}, 0, version, ""},
      {"src/widgets/calderix-widgets", {"--bogus"}, 2, "", "calderix-widgets: unknown option '--bogus'"},
  };
  for (const auto& c : cases) {
    const fs::path program = built(c.program);
    // --help shows what a user runs; the test switches (--smoke and the like) stay out of it.
    const bool help = std::find(c.args.begin(), c.args.end(), "--help") != c.args.end();
    std::string shown = c.program;
    for (const auto& a : c.args) shown += " [" + a + "]";
    SCOPED_TRACE(shown);
    if (!fs::exists(program)) {
      ADD_FAILURE() << program << " is not built";
      continue;
    }
    testing::TempDir home{"calderix-cli-"};
    const auto before = files_under(home.path());
    const ToolOutput r = run(home, program, c.args);
    EXPECT_EQ(r.exit_code, std::optional<int>(c.exit_code)) << r.err;
    if (help) {
      EXPECT_EQ(r.out.find("smoke"), std::string::npos) << r.out;
    }
    if (c.out.empty()) {
      EXPECT_EQ(r.out, "");
    } else {
      EXPECT_NE(("\n" + r.out).find("\n" + c.out + "\n"), std::string::npos) << r.out;
    }
    if (c.err.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_NE(("\n" + r.err).find("\n" + c.err + "\n"), std::string::npos) << r.err;
    }
    if (c.exit_code == 2) {
      // One line naming the fault, then the hint.
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
      EXPECT_TRUE(r.err.ends_with(hint(fs::path(c.program).filename().string()) + "\n")) << r.err;
    }
    // Nothing was read into being: no data folder, no database, no log.
    EXPECT_EQ(files_under(home.path()), before);
  }
}

TEST(CommandLine, ATakenPortIsASentenceNotAnAbort) {
  const fs::path program = built("src/calderix-headless");
  if (!fs::exists(program)) GTEST_FAIL() << program << " is not built";
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(fd, 1), 0);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  const std::string port = std::to_string(ntohs(addr.sin_port));

  testing::TempDir home{"calderix-cli-"};
  const ToolOutput r = run(home, program, {"--serve", "--port", port});
  ::close(fd);
  EXPECT_EQ(r.signal, std::nullopt);
  EXPECT_EQ(r.exit_code, std::optional<int>(1));
  EXPECT_EQ(r.err, "Port " + port + " is already in use.\n");
  EXPECT_EQ(r.out.find("CALDERIX_HEADLESS_URL"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace calderix
