// tests/fakes/resp/scripted_server.mjs for one test: a TLS cache that answers by script, with
// the certificate of the redis peer's test CA (so the same SSL_CERT_FILE trusts it).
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
#include <vector>

#include "core/json/json.hpp"
#include "support/fake_aws.hpp"

namespace calderix::testing {

class ScriptedCache {
 public:
  // steps: [{"reply": text} | {"silence": true} | {"close": true}], one per command after AUTH and CLIENT.
  explicit ScriptedCache(const Json& steps) {
    const char* ca = std::getenv("CALDERIX_REDIS_CA");
    if (!ca) return;
    const auto dir = std::filesystem::path(ca).parent_path();
    std::vector<std::string> argv{"node", FakeAws::source_dir() + "/tests/fakes/resp/scripted_server.mjs",
                                  (dir / "server.pem").string(), (dir / "server.key").string(),
                                  Json{{"steps", steps}}.dump()};
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    const int rc = ::posix_spawnp(&pid_, "node", &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (rc == 0 && line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd p{out[0], POLLIN, 0};
      if (::poll(&p, 1, 200) <= 0) continue;
      char buf[64];
      const auto n = ::read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      line.append(buf, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    if (rc != 0) pid_ = -1;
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
