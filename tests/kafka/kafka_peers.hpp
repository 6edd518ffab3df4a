// What the Kafka tests' peers share: a child program started with its standard input and
// output on pipes (it prints one line when it is ready and ends when its input closes), and
// the saved MSK tunnel whose forwards lead to them.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/json/json.hpp"
#include "tunnels/tunnel_manager.hpp"

extern char** environ;

namespace calderix::testing {

class PeerProcess {
 public:
  // Starts argv[0] (looked up on PATH) in dir (empty: here) and waits for its first line.
  PeerProcess(std::vector<std::string> argv, const std::string& dir = "") {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return;
    if (::pipe2(out, O_CLOEXEC) != 0) {
      ::close(in[0]);
      ::close(in[1]);
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    stdin_ = in[1];
    char c;
    for (;;) {
      auto n = pid_ > 0 ? ::read(out[0], &c, 1) : 0;
      if (n < 0 && errno == EINTR) continue;
      if (n != 1 || c == '\n') break;
      line_ += c;
    }
    ::close(out[0]);
  }
  ~PeerProcess() {
    if (stdin_ >= 0) ::close(stdin_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  const std::string& first_line() const { return line_; }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  std::string line_;
};

// Saves an MSK tunnel with these forwards; answers its id (empty after a test failure).
inline std::string save_msk_tunnel(tunnels::TunnelManager& manager, std::vector<tunnels::Forward> forwards) {
  tunnels::SavedTunnel t;
  t.name = "msk";
  t.profile = "dev";
  t.region = "eu-west-1";
  t.instance_id = "i-0123456789abcdef0";
  t.kind = tunnels::TargetKind::Msk;
  t.resource = "arn:aws:kafka:eu-west-1:123456789012:cluster/orders/abc-1";
  t.forwards = std::move(forwards);
  auto saved = manager.save_definition(std::move(t));
  if (auto* refusal = std::get_if<std::string>(&saved)) {
    ADD_FAILURE() << *refusal;
    return "";
  }
  return std::get<Json>(saved)["tunnels"].back()["id"].get<std::string>();
}

}  // namespace calderix::testing
