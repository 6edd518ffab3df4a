// The MSK front (tests/fakes/msk/front.mjs) for Kafka tests: a CA and a broker certificate
// made with openssl for the test, SSL_CERT_FILE pointed at the CA, and one TLS listener per
// mock broker. Tests skip when node or openssl is missing.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_home.hpp"

extern char** environ;

namespace calderix::testing {

class MskFront {
 public:
  MskFront(const std::string& upstreams, std::vector<std::string> options = {}) {
    const char* src = std::getenv("CALDERIX_SOURCE_DIR");
    std::string root = src ? src : ".";
    if (std::system("command -v node >/dev/null && command -v openssl >/dev/null") != 0) return;
    auto d = dir_.path().string();
    std::string make =
        "cd " + d + " && openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=test-ca -keyout ca.key -out ca.pem "
        ">/dev/null 2>&1 && openssl req -newkey rsa:2048 -nodes -subj /CN=broker -keyout broker.key -out broker.csr "
        ">/dev/null 2>&1 && printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\\n' > ext.cnf && openssl x509 -req -in "
        "broker.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile ext.cnf -out broker.pem >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) return;
    ::setenv("SSL_CERT_FILE", (d + "/ca.pem").c_str(), 1);
    std::vector<std::string> args{"node", root + "/tests/fakes/msk/front.mjs", "--cert", d + "/broker.pem", "--key",
                                  d + "/broker.key", "--upstream", upstreams};
    for (auto& o : options) args.push_back(o);
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addchdir_np(&actions, root.c_str());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "node", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    stdin_ = in[1];
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    if (line.rfind("listening ", 0) != 0) return;
    std::size_t at = 10;
    while (at < line.size()) {
      auto end = line.find(',', at);
      if (end == std::string::npos) end = line.size();
      ports_.push_back(static_cast<std::uint16_t>(std::stoi(line.substr(at, end - at))));
      at = end + 1;
    }
  }
  ~MskFront() {
    if (stdin_ >= 0) ::close(stdin_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    ::unsetenv("SSL_CERT_FILE");
  }
  MskFront(const MskFront&) = delete;
  MskFront& operator=(const MskFront&) = delete;

  bool running() const { return !ports_.empty(); }
  const std::vector<std::uint16_t>& ports() const { return ports_; }

 private:
  TempDir dir_;
  pid_t pid_ = -1;
  int stdin_ = -1;
  std::vector<std::uint16_t> ports_;
};

}  // namespace calderix::testing
