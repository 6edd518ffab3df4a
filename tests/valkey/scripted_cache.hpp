// tests/fakes/resp/scripted_server.mjs for one test: a TLS cache that answers by script, with
// the certificate of the redis peer's test CA (so the same SSL_CERT_FILE trusts it); and the
// child-process start the tests of live servers share.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json/json.hpp"
#include "support/fake_aws.hpp"

namespace calderix::testing {

// Starts argv (looked up on PATH) with its standard output on a pipe, and reads that output
// until `marker` shows, the output ends or `wait` passes. The child's pid (-1 when it did not
// start) and what it printed.
inline std::pair<pid_t, std::string> spawn_until(std::vector<std::string> argv, std::string_view marker,
                                                 std::chrono::seconds wait) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return {-1, ""};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::string printed;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (rc == 0 && printed.find(marker) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{out[0], POLLIN, 0};
    if (::poll(&p, 1, 200) <= 0) continue;
    char buf[512];
    const auto n = ::read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    printed.append(buf, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  return {rc == 0 ? pid : -1, printed};
}

class ScriptedCache {
 public:
  // steps: [{"reply": text} | {"silence": true} | {"close": true} | {"scanKeys": n}], one per
  // command after AUTH and CLIENT.
  explicit ScriptedCache(const Json& steps) {
    const char* ca = std::getenv("CALDERIX_REDIS_CA");
    if (!ca) return;
    const auto dir = std::filesystem::path(ca).parent_path();
    auto [pid, line] = spawn_until({"node", FakeAws::source_dir() + "/tests/fakes/resp/scripted_server.mjs",
                                    (dir / "server.pem").string(), (dir / "server.key").string(),
                                    Json{{"steps", steps}}.dump()},
                                   "\n", std::chrono::seconds(20));
    pid_ = pid;
    if (line.starts_with("listening ")) port_ = static_cast<std::uint16_t>(std::stoi(line.substr(10)));
  }
  ~ScriptedCache() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  ScriptedCache(const ScriptedCache&) = delete;
  ScriptedCache& operator=(const ScriptedCache&) = delete;

  std::uint16_t port() const { return port_; }

 private:
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace calderix::testing
