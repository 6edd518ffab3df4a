// A test against s3rver, the S3 peer on loopback started by tools/services.d/s3rver.sh: a back
// end on a FakeShell with two profiles on the peer ("peer" in us-east-1, "paris" in
// eu-west-3) and one bucket of the test's own, so tests run side by side on one peer.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "aws/loaders.hpp"
#include "s3/s3_requests.hpp"
#include "support/command_harness.hpp"
#include "support/fake_aws.hpp"
#include "support/run_task.hpp"
#include "support/temp_home.hpp"

namespace calderix::testing {

class S3rverTest : public ::testing::Test {
 protected:
  using Headers = aws::Headers;

  void SetUp() override {
    const char* url = std::getenv("CALDERIX_S3RVER_URL");
    if (!url || !*url) GTEST_SKIP() << "s3rver is not running (tools/services.d/s3rver.sh)";
    const auto aws = home.home() / ".aws";
    std::filesystem::create_directories(aws);
    std::ofstream(aws / "config") << "[profile peer]\nregion = us-east-1\n[profile paris]\nregion = eu-west-3\n";
    std::ofstream(aws / "credentials") << "[peer]\naws_access_key_id = S3RVER\naws_secret_access_key = S3RVER\n"
                                          "[paris]\naws_access_key_id = S3RVER\naws_secret_access_key = S3RVER\n";
    clear_aws_environment();
    ::setenv("AWS_ENDPOINT_URL_S3", url, 1);
    endpoint = url;
    commands.emplace(BackendOptions{.runtime = {2, 2}, .open_activity_log = false, .install_panic_hook = false},
                     std::chrono::seconds(60));
    // One bucket per test, so tests run side by side on one peer.
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    bucket = "t-" + name.substr(0, 40) + "-" + std::to_string(::getpid());
    ASSERT_EQ(ok("create_bucket", {{"profile", "peer"}, {"bucket", bucket}}), Json(true));
  }
  void TearDown() override {
    commands.reset();
    ::unsetenv("AWS_ENDPOINT_URL_S3");
  }

  Json ok(const std::string& name, Json args) { return commands->ok(name, std::move(args)); }
  std::string refused(const std::string& name, Json args) { return commands->refused(name, std::move(args)); }
  Json args(Json extra = Json::object()) {
    Json a = {{"profile", "peer"}, {"bucket", bucket}};
    for (auto& [k, v] : extra.items()) a[k] = v;
    return a;
  }

  void put(const std::string& key, std::string body = "x", Headers headers = {}) {
    run_task(commands->backend().runtime(), [](std::string b, std::string k, std::string data, Headers h) -> Task<void> {
      aws::ServiceClient client = co_await aws::s3_client("peer");
      aws::RestRequest r = s3::object_request("PUT", b, k);
      r.body = std::move(data);
      r.headers = std::move(h);
      co_await client.send(std::move(r));
    }(bucket, key, std::move(body), std::move(headers)));
  }

  std::vector<std::string> keys(const Json& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e["key"].get<std::string>());
    return out;
  }

  TempHome home;
  std::optional<CommandHarness> commands;
  std::string bucket;
  std::string endpoint;
};

using Keys = std::vector<std::string>;

}  // namespace calderix::testing
