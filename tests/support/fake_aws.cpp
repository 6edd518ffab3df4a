/*
 * Runs a Node script as a child process that plays an AWS endpoint, learns its port from the first
 * line it prints, and lets tests drive it over HTTP. Construction ends with either a positive
 * port_ or a reason in failure_; available turns the latter into a test failure in CI and a plain
 * false elsewhere, so tests ask it before they use control. The destructor ends the child and
 * removes its log. Separate helpers capture another program's output and clear AWS variables from
 * the environment.
 */
#include "support/fake_aws.hpp"

#include <curl/curl.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>

extern char** environ;

namespace calderix::testing {

std::string FakeAws::source_dir() {
  const char* dir = std::getenv("CALDERIX_SOURCE_DIR");
  return dir ? dir : "";
}

namespace {

constexpr const char* kEndpoint = "the fake AWS endpoint (tests/fakes/aws/server.mjs)";

bool in_ci() {
  const char* ci = std::getenv("CI");
  return ci && std::string_view(ci) == "true";
}

// The last `count` lines of a file, each indented, or "" when it is empty or missing.
std::string last_lines(const std::string& path, std::size_t count) {
  std::ifstream in(path);
  std::deque<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    lines.push_back(std::move(line));
    // Dropping the oldest line as each new one arrives keeps at most count lines in memory,
    // however long the log is.
    if (lines.size() > count) lines.pop_front();
  }
  std::string text;
  for (const auto& line : lines) text += "\n    " + line;
  return text;
}

}  // namespace

FakeAws::FakeAws(const std::vector<std::string>& options) {
  start(options);
  if (port_ > 0) return;
  const std::string tail = log_path_.empty() ? "" : last_lines(log_path_, 20);
  failure_ = std::string(kEndpoint) + " did not start: " + failure_ +
             (tail.empty() ? "; node printed nothing on its standard error" : "; the last lines node printed:" + tail);
  // In CI the same text is reported by available as a test failure, so it is printed here only
  // outside CI.
  if (!in_ci()) std::fprintf(stderr, "%s\n", failure_.c_str());
}

void FakeAws::start(const std::vector<std::string>& options) {
  std::string src = source_dir();
  if (src.empty()) {
    failure_ = "CALDERIX_SOURCE_DIR is not set (CTest sets it)";
    return;
  }
  std::string script = src + "/tests/fakes/aws/server.mjs";
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkstemp overwrites the X's in place, so log holds the real
  // path only after that call.
  std::string log = std::string(tmp && *tmp ? tmp : "/tmp") + "/calderix-fake-aws-XXXXXX";
  int log_fd = ::mkstemp(log.data());
  // Without a log file log_path_ stays empty, the child inherits this process's standard error,
  // and the code that reads or unlinks the log is skipped.
  if (log_fd >= 0) log_path_ = log;
  int out[2];
  // Close-on-exec keeps both pipe ends out of the child. The copy that dup2 puts on descriptor 1
  // does not carry the flag, so it survives as the child's standard output.
  if (pipe2(out, O_CLOEXEC) != 0) {
    if (log_fd >= 0) close(log_fd);
    failure_ = std::string("no pipe for node's output: ") + std::strerror(errno);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  if (log_fd >= 0) posix_spawn_file_actions_adddup2(&actions, log_fd, 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::vector<std::string> argv = {"node", script, "--port", "0"};
  argv.insert(argv.end(), options.begin(), options.end());
  std::vector<char*> args;
  // These pointers reach into argv's strings, so argv must not change between here and the spawn.
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  int rc = posix_spawnp(&pid_, "node", &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end must go, or the read below would never see end of file when node exits.
  close(out[1]);
  if (log_fd >= 0) close(log_fd);
  if (rc != 0) {
    // posix_spawnp returns its error number, hence rc in the message and not errno. A pid_ of -1
    // tells the destructor there is no child to end.
    pid_ = -1;
    close(out[0]);
    failure_ = std::string("node could not be run from the PATH: ") + std::strerror(rc);
    return;
  }
  std::string line;
  constexpr auto kStartLimit = std::chrono::seconds(20);
  auto deadline = std::chrono::steady_clock::now() + kStartLimit;
  bool ended = false;
  // A line may arrive in pieces, so they are joined until a newline shows up. The 200 ms poll lets
  // a silent child still run into the deadline.
  while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{out[0], POLLIN, 0};
    if (::poll(&p, 1, 200) <= 0) continue;
    char buf[256];
    ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n <= 0) {
      ended = true;
      break;
    }
    line.append(buf, static_cast<size_t>(n));
  }
  close(out[0]);
  // For "listening 40123" the prefix is 10 characters, so atoi starts at the 4 and stops at the
  // newline. Text that is no number gives 0 and falls through to the failures below.
  if (line.rfind("listening ", 0) == 0) {
    port_ = std::atoi(line.c_str() + 10);
    if (port_ > 0) return;
  }
  if (ended) {
    int status = 0;
    if (::waitpid(pid_, &status, 0) == pid_) {
      // The child has been reaped, so its number may be reused; clearing pid_ keeps the destructor
      // from signalling an unrelated process.
      pid_ = -1;
      if (WIFEXITED(status)) failure_ = "node exited with status " + std::to_string(WEXITSTATUS(status));
      else if (WIFSIGNALED(status)) failure_ = "node ended on signal " + std::to_string(WTERMSIG(status));
      else failure_ = "node ended";
      return;
    }
    failure_ = "node closed its output before it said where it listens";
  } else if (line.empty()) {
    // The child may still be running after a timeout; pid_ stays set so that the destructor ends
    // it.
    failure_ = "node said nothing within " + std::to_string(kStartLimit.count()) + " s";
  } else {
    failure_ = "node printed \"" + line.substr(0, line.find('\n')) + "\" where it should say where it listens";
  }
}

bool FakeAws::available() const {
  if (port_ > 0) return true;
  if (in_ci()) {
    // Once for each test that asks (and once outside any test), not once for each call.
    const void* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // Outside any test the pointer is null, so reported_ is what tells a first report there from a
    // repeat.
    if (!reported_ || test != reported_for_) {
      reported_ = true;
      reported_for_ = test;
      // A fatal failure: GoogleTest then runs neither the test's body (which a failure alone
      // would not stop, and which would use what SetUp never made) nor counts the skip.
      GTEST_MESSAGE_AT_(__FILE__, __LINE__,
                        (failure_ + "\n(CI=true: everything this endpoint needs is installed by tools/setup.sh, so it must start)")
                            .c_str(),
                        ::testing::TestPartResult::kFatalFailure);
    }
  }
  return false;
}

FakeAws::~FakeAws() {
  // Waiting after the signal leaves no zombie and means the child has finished writing before its
  // log is read below.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  if (log_path_.empty()) return;
  // What the endpoint said on its standard error, in the test's output as before.
  if (port_ > 0) {
    // Only for an endpoint that started; after a failed start the log's tail is already in
    // failure_.
    std::ifstream in(log_path_);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!text.empty()) std::fprintf(stderr, "%s's standard error:\n%s", kEndpoint, text.c_str());
  }
  ::unlink(log_path_.c_str());
}

namespace {
// libcurl may deliver a body in several pieces, so each is appended. Returning any other count
// than the one received would abort the transfer.
size_t collect(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}
}  // namespace

Json FakeAws::control(const std::string& method, const std::string& path, const Json& body) const {
  CURL* h = curl_easy_init();
  std::string url = this->url() + "/__control" + path;
  std::string text = body.dump();
  std::string answer;
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
  if (method != "GET") {
    // libcurl keeps this pointer without copying, so text must live until the transfer is done.
    // The option alone would imply POST; the custom request above keeps the caller's method, such
    // as DELETE.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, text.c_str());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(text.size()));
  }
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &answer);
  CURLcode rc = curl_easy_perform(h);
  curl_easy_cleanup(h);
  // Only a failed transfer throws. An HTTP error status still gives CURLE_OK, and its body is
  // returned like any other.
  if (rc != CURLE_OK) throw std::runtime_error("fake AWS control call failed: " + std::string(curl_easy_strerror(rc)));
  return answer.empty() ? Json::object() : Json::parse(answer);
}

// Captures standard output only; standard error stays the parent's. argv must hold at least the
// program's name.
std::string capture_output(const std::vector<std::string>& argv, int* exit_code,
                           const std::vector<std::string>& extra_env) {
  // Stays -1 when the pipe or the spawn fails or a signal ends the program, which no real exit
  // status (0 to 255) can be mistaken for.
  if (exit_code) *exit_code = -1;
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::vector<std::string> args_text = argv;
  std::vector<char*> args;
  for (auto& a : args_text) args.push_back(a.data());
  args.push_back(nullptr);
  // The extra variables first: the first of two equal names wins.
  std::vector<std::string> env_text = extra_env;
  for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
  std::vector<char*> env;
  // Pointers are taken only once env_text is complete, since a growing vector moves its strings
  // and would leave them dangling.
  for (auto& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args_text[0].c_str(), &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  // Output is read to its end before the wait: a child that writes more than the pipe holds would
  // otherwise block and never exit.
  if (rc == 0) {
    char buf[65536];
    ssize_t n;
    while ((n = ::read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (exit_code && WIFEXITED(status)) *exit_code = WEXITSTATUS(status);
  }
  close(out[0]);
  return text;
}

// Unsets the same names as write_aws_profiles but writes no profile files. Children started
// afterwards inherit the cleared environment.
void clear_aws_environment() {
  for (const char* v : {"AWS_PROFILE", "AWS_REGION", "AWS_DEFAULT_REGION", "AWS_ACCESS_KEY_ID", "AWS_SECRET_ACCESS_KEY",
                        "AWS_SESSION_TOKEN", "AWS_CONFIG_FILE", "AWS_SHARED_CREDENTIALS_FILE", "AWS_ENDPOINT_URL",
                        "AWS_DEFAULT_PROFILE", "AWS_CA_BUNDLE", "AWS_IGNORE_CONFIGURED_ENDPOINT_URLS"}) {
    ::unsetenv(v);
  }
}

}  // namespace calderix::testing
