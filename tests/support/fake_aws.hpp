// Starts the fake AWS endpoint (tests/fakes/aws/server.mjs) for one test or suite and talks
// to its control API. Needs node on the PATH and CALDERIX_SOURCE_DIR (set by CTest). Every
// test that needs AWS starts it through this class.
//
// tools/setup.sh installs everything the endpoint needs, so in CI (CI=true) one that does not
// start fails the test that asks for it, with the last lines of node's output; elsewhere the
// test skips, saying why.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "core/json/json.hpp"

namespace calderix::testing {

class FakeAws {
 public:
  // The keys the fake accepts without being told.
  static constexpr const char* kAccessKeyId = "AKIDEXAMPLE";
  static constexpr const char* kSecretKey = "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY";

  // Starts the server with the server's own options (e.g. {"--settle-after", "1"}).
  explicit FakeAws(const std::vector<std::string>& options = {});
  ~FakeAws();
  FakeAws(const FakeAws&) = delete;
  FakeAws& operator=(const FakeAws&) = delete;

  // Whether the endpoint runs; when it does not, the caller skips. In CI a false answer also
  // adds a failure to the running test (once a test) that names the endpoint and shows why it
  // did not start, so the skip that follows cannot hide the suite.
  bool available() const;
  // Why the endpoint did not start, with the last lines of node's output; empty while it runs.
  const std::string& failure() const { return failure_; }
  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // Control API: POST/GET/DELETE under /__control; the answer's JSON.
  Json control(const std::string& method, const std::string& path, const Json& body = Json::object()) const;
  Json requests() const { return control("GET", "/requests"); }
  void reset() const { control("POST", "/reset"); }
  void fault(const Json& spec) const { control("POST", "/faults", spec); }
  // The next `count` calls of operation fail with an AWS error of that code.
  void fail_next(const std::string& operation, const std::string& code, int count = 1) const {
    fault({{"kind", "error"}, {"operation", operation}, {"code", code}, {"message", "Injected " + code}, {"count", count}});
  }
  void fixture(const std::string& service, const std::string& operation, const Json& fixture) const {
    control("POST", "/fixture", {{"service", service}, {"operation", operation}, {"fixture", fixture}});
  }
  void route(const std::string& service, const Json& route) const {
    control("POST", "/fixture", {{"service", service}, {"route", route}});
  }

  static std::string source_dir();

 private:
  void start(const std::vector<std::string>& options);

  pid_t pid_ = -1;
  int port_ = 0;
  // node's standard error, shown when it does not start and copied to ours when it ends.
  std::string log_path_;
  std::string failure_;
  mutable const void* reported_for_ = nullptr;
  mutable bool reported_ = false;
};

// Unsets the environment variables that would choose a profile, region, keys, files or endpoint
// for every AWS client of the test (AWS_PROFILE, AWS_REGION, AWS_ACCESS_KEY_ID, AWS_ENDPOINT_URL, ...).
void clear_aws_environment();

// Runs argv (argv[0] looked up on the PATH) and returns its standard output; exit_code gets
// its exit status (-1 when it could not start or was killed).
std::string capture_output(const std::vector<std::string>& argv, int* exit_code = nullptr,
                           const std::vector<std::string>& extra_env = {});

}  // namespace calderix::testing
