// A suite against moto_server (tests/support/moto_server.hpp): one server for the test binary's
// process, emptied before each test, a profile "moto" in eu-west-1 with moto's keys, every
// service's endpoint pointed at the server, and the commands run through the dispatcher.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/json/json.hpp"
#include "support/aws_profiles.hpp"
#include "support/command_harness.hpp"
#include "support/fake_aws.hpp"
#include "support/moto_server.hpp"
#include "support/temp_home.hpp"

namespace calderix::testing {

class MotoSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { moto_ = new MotoServer(); }
  static void TearDownTestSuite() {
    delete moto_;
    moto_ = nullptr;
  }

  void SetUp() override {
    if (!MotoServer::present()) GTEST_SKIP() << MotoServer::kAbsent;
    ASSERT_TRUE(moto_ && moto_->available()) << "moto_server is installed but did not start";
    // Each test begins with an empty emulator. Its first answer after start, on a loaded
    // machine, was once an error page: the reset is idempotent, so it is asked up to three times.
    int code = -1;
    std::string answer;
    for (int attempt = 0; attempt < 3 && code != 0; ++attempt) {
      answer = capture_output({"curl", "-sS", "--fail-with-body", "-X", "POST", moto_->url() + "/moto-api/reset"}, &code);
    }
    ASSERT_EQ(code, 0) << "moto_server did not reset: " << answer;
    use_aws_profiles(home, "[profile moto]\nregion = eu-west-1\n",
                     static_keys("moto", MotoServer::kAccessKeyId, MotoServer::kSecretKey), moto_->url());
    commands.emplace(BackendOptions{.runtime = {2, 4}, .open_activity_log = false, .install_panic_hook = false},
                     std::chrono::seconds(60));
  }
  void TearDown() override {
    commands.reset();
    forget_aws_profiles();
  }

  static MotoServer& moto() { return *moto_; }
  Json seed(const std::string& section) { return moto_->seed(section); }

  Json ok(const std::string& name, Json args) { return commands->ok(name, std::move(args)); }
  std::string refused(const std::string& name, Json args) { return commands->refused(name, std::move(args)); }
  // {"profile": "moto", "region": ""} and more.
  static Json at(Json more = Json::object()) {
    Json a = {{"profile", "moto"}, {"region", ""}};
    a.update(more);
    return a;
  }

  // The values under key of each element, in order.
  static std::vector<std::string> each(const Json& list, const std::string& key) {
    std::vector<std::string> out;
    for (const auto& e : list) out.push_back(e.at(key).get<std::string>());
    return out;
  }
  static std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  }
  static std::vector<std::string> strings(const Json& list) {
    std::vector<std::string> out;
    for (const auto& e : list) out.push_back(e.get<std::string>());
    return out;
  }

  TempHome home;
  std::optional<CommandHarness> commands;

 private:
  static inline MotoServer* moto_ = nullptr;
};

}  // namespace calderix::testing
