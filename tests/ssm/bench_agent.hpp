// The C++ bench agent (tests/fakes/ssm-agent/bench_agent.cpp) as a child process: started with
// the Node agent's server certificate, so that clients trusting the Node agent's CA trust it too,
// and a TCP target for every stream; its report lines gathered until it ends.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace calderix::ssm::test {

// The program, built beside the test programs (build/tests) or beside the benchmarks (build/bench).
inline std::string bench_agent_program() {
  std::error_code ec;
  const auto here = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
  for (const auto& candidate : {here / "fakes/ssm-agent/calderix-ssm-bench-agent",
                                here.parent_path() / "tests/fakes/ssm-agent/calderix-ssm-bench-agent"}) {
    if (std::filesystem::exists(candidate)) return candidate.string();
  }
  return {};
}

class BenchAgent {
 public:
  // cert_dir holds server.pem and server.key; target is "host:port".
  BenchAgent(const std::filesystem::path& cert_dir, const std::string& target, std::size_t payload = 1024) {
    const std::string program = bench_agent_program();
    if (program.empty()) return;
    std::vector<std::string> argv = {program, "--cert", (cert_dir / "server.pem").string(), "--key",
                                     (cert_dir / "server.key").string(), "--target", target, "--payload",
                                     std::to_string(payload)};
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
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    output_ = out[0];
    // The first line names the port; the rest is gathered as it comes, so the agent never
    // blocks on a full pipe.
    std::string first;
    for (char c; pid_ > 0 && ::read(output_, &c, 1) == 1 && c != '\n';) first += c;
    if (first.rfind("port ", 0) == 0) port_ = static_cast<std::uint16_t>(std::stoi(first.substr(5)));
    reader_ = std::thread([this] {
      char buf[4096];
      for (ssize_t n; (n = ::read(output_, buf, sizeof buf)) > 0;) {
        std::lock_guard lock(mu_);
        text_.append(buf, static_cast<std::size_t>(n));
      }
    });
  }
  BenchAgent(const BenchAgent&) = delete;
  BenchAgent& operator=(const BenchAgent&) = delete;
  ~BenchAgent() { finish(); }

  bool running() const { return port_ != 0; }
  std::uint16_t port() const { return port_; }
  std::string stream_url() const { return "wss://localhost:" + std::to_string(port_) + "/v1/data-channel/bench"; }
  // What it reported so far.
  std::string report() {
    std::lock_guard lock(mu_);
    return text_;
  }
  // Ends it (its input closes) and answers everything it reported.
  std::string finish() {
    if (input_ >= 0) {
      ::close(input_);
      input_ = -1;
    }
    if (pid_ > 0) {
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    if (reader_.joinable()) reader_.join();
    if (output_ >= 0) {
      ::close(output_);
      output_ = -1;
    }
    return report();
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1, output_ = -1;
  std::uint16_t port_ = 0;
  std::thread reader_;
  std::mutex mu_;
  std::string text_;
};

}  // namespace calderix::ssm::test
