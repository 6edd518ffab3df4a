#include "support/tls_front.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "support/fake_aws.hpp"

extern char** environ;

namespace calderix::testing {

namespace {

void openssl(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"openssl"};
  argv.insert(argv.end(), args.begin(), args.end());
  int code = -1;
  const std::string out = capture_output(argv, &code);
  if (code != 0) throw std::runtime_error("openssl " + args.front() + " failed: " + out);
}

}  // namespace

TestCertificates make_test_certificates(const std::filesystem::path& dir, const std::string& name) {
  std::filesystem::create_directories(dir);
  TestCertificates out{dir / (name + "-ca.pem"), dir / (name + "-server.pem"), dir / (name + "-server.key")};
  const auto ca_key = dir / (name + "-ca.key");
  const auto request = dir / (name + "-server.csr");
  const auto extensions = dir / (name + "-server.ext");
  std::ofstream(extensions) << "subjectAltName=IP:127.0.0.1,DNS:localhost,DNS:*.calderix.test\nbasicConstraints=CA:FALSE\n"
                               "extendedKeyUsage=serverAuth\n";
  openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-days", "2", "-subj",
           "/CN=" + name + " test authority", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
           "keyUsage=critical,keyCertSign,cRLSign", "-keyout", ca_key.string(), "-out", out.ca.string()});
  openssl({"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-subj", "/CN=127.0.0.1",
           "-keyout", out.server_key.string(), "-out", request.string()});
  openssl({"x509", "-req", "-in", request.string(), "-CA", out.ca.string(), "-CAkey", ca_key.string(),
           "-CAcreateserial", "-days", "2", "-extfile", extensions.string(), "-out", out.server.string()});
  return out;
}

namespace {

// Starts a python3 script that prints the port it listens on as its first line; answers that port
// (0 when it did not start, failure then saying why).
int spawn_listener(const std::vector<std::string>& argv, const std::string& name, pid_t& pid, std::string& failure) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) {
    failure = "no pipe";
    return 0;
  }
  std::vector<std::string> copy = argv;
  std::vector<char*> args;
  for (auto& a : copy) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const int rc = posix_spawnp(&pid, "python3", &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (rc != 0) {
    pid = -1;
    ::close(out[0]);
    failure = "python3 could not start";
    return 0;
  }
  // The port line, or the end of the script's output when it could not listen.
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{out[0], POLLIN, 0};
    if (::poll(&p, 1, 1000) <= 0) continue;
    char buf[64];
    const ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    line.append(buf, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  int port = 0;
  try {
    port = line.find('\n') == std::string::npos ? 0 : std::stoi(line);
  } catch (const std::exception&) {
    port = 0;
  }
  if (port <= 0) failure = name + " did not start: \"" + line + "\"";
  return port;
}

void stop_listener(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

}  // namespace

TlsFront::TlsFront(const TestCertificates& certificates, std::optional<int> relay_to_port) {
  std::vector<std::string> argv = {"python3", FakeAws::source_dir() + "/tests/fakes/tls_front.py",
                                   "--cert", certificates.server.string(), "--key", certificates.server_key.string()};
  if (relay_to_port) {
    argv.push_back("--to");
    argv.push_back("127.0.0.1:" + std::to_string(*relay_to_port));
  }
  port_ = spawn_listener(argv, "tls_front.py", pid_, failure_);
}

TlsFront::~TlsFront() { stop_listener(pid_); }

ConnectProxy::ConnectProxy(const std::string& mode, int to_port, const std::filesystem::path& log,
                           const TestCertificates* certificates, const ProxyExtras& extras)
    : log_(log) {
  std::vector<std::string> argv = {"python3", FakeAws::source_dir() + "/tests/fakes/connect_proxy.py", "--mode", mode,
                                   "--log", log.string()};
  if (to_port > 0) argv.insert(argv.end(), {"--to", "127.0.0.1:" + std::to_string(to_port)});
  if (certificates) {
    argv.insert(argv.end(), {"--cert", certificates->server.string(), "--key", certificates->server_key.string()});
  }
  for (const auto& entry : extras.map) argv.insert(argv.end(), {"--map", entry});
  if (extras.delay_ms > 0) argv.insert(argv.end(), {"--delay-ms", std::to_string(extras.delay_ms)});
  if (!extras.login.empty()) argv.insert(argv.end(), {"--login", extras.login});
  if (extras.upstream_tls) argv.push_back("--upstream-tls");
  port_ = spawn_listener(argv, "connect_proxy.py", pid_, failure_);
}

ConnectProxy::~ConnectProxy() { stop_listener(pid_); }

int ConnectProxy::connects() const { return static_cast<int>(targets().size()); }

std::vector<std::string> ConnectProxy::targets() const {
  std::ifstream in(log_);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::vector<CaBundleCase> ca_bundle_cases(const TestCertificates& certificates) {
  const std::string ca = certificates.ca.string();
  return {
      {"no bundle: the front's certificate is refused", "", "", false},
      {"AWS_CA_BUNDLE", ca, "", true},
      {"the profile's ca_bundle", "", "ca_bundle = " + ca + "\n", true},
      {"AWS_CA_BUNDLE wins over the profile's", "/nonexistent/ca.pem", "ca_bundle = " + ca + "\n", false},
  };
}

}  // namespace calderix::testing
