// The Terraform runs with the real terraform program, when this machine has one (skipped
// otherwise): built-in resources only, a local backend, no network and no checkpoint calls.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <fstream>
#include <mutex>

#include "secrets/deploy/deploy_stand_in.hpp"
#include "secrets/deploy/terraform_runs.hpp"
#include "support/run_task.hpp"
#include "support/temp_home.hpp"

namespace calderix::secrets::deploy {
namespace {

using calderix::testing::run_task;

std::optional<std::string> real_terraform() {
  for (const char* candidate : {"/usr/local/bin/terraform", "/usr/bin/terraform"}) {
    if (::access(candidate, X_OK) == 0) return std::string(candidate);
  }
  return std::nullopt;
}

class RealTerraform : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto program = real_terraform();
    if (!program) GTEST_SKIP() << "terraform is not installed";
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    if (old) old_runtime = old;
    ::setenv("XDG_RUNTIME_DIR", tmp.path().c_str(), 1);
    sources.terraform = *program;
    sources.extra_environment = {{"CHECKPOINT_DISABLE", "1"},
                                 {"TF_CLI_CONFIG_FILE", "/dev/null"},
                                 {"HOME", home.path().string()},
                                 {"TF_PLUGIN_CACHE_DIR", ""}};
    std::ofstream(work.path() / "main.tf") << R"(terraform {
  backend "local" {}
}
variable "password" {
  type      = string
  sensitive = true
  default   = "hunter2-secret-value"
}
resource "terraform_data" "one" {
  input = var.password
}
resource "terraform_data" "two" {
  input = "plain"
}
resource "terraform_data" "slow" {
  input = "slow"
  provisioner "local-exec" {
    command = "echo provisioning-started; sleep 30"
  }
}
)";
    ManagedFile file;
    file.id = "f1";
    file.label = "Real";
    file.s3_uri = "s3://bucket/app.json";
    file.s3_profile = "dev";
    file.deploy_mode = "terraform";
    const std::vector<std::string> init{"-backend-config=path=state/terraform.tfstate"};
    file.terraform_targets.push_back({"a", "Target A", work.path().string(), "dev", init, {"-target=terraform_data.one", "-target=terraform_data.two"}});
    file.terraform_targets.push_back({"b", "Target B", work.path().string(), "dev", init, {"-target=terraform_data.one"}});
    file.terraform_targets.push_back({"slow", "Slow", work.path().string(), "dev", init, {}});
    sources.files.push_back(file);
    timers.supervisor.cancel_grace = std::chrono::seconds(20);
    timers.supervisor.cancel_poll = std::chrono::milliseconds(5);
  }
  void TearDown() override {
    if (old_runtime) {
      ::setenv("XDG_RUNTIME_DIR", old_runtime->c_str(), 1);
    } else {
      ::unsetenv("XDG_RUNTIME_DIR");
    }
  }
  TerraformRunResult step(const std::string& target, const std::string& s) {
    return run_task(run_terraform_step(sources, emit, {"f1", target, "real-" + target + "-" + s, s}, timers));
  }

  calderix::testing::TempDir tmp{"calderix-tf-tmp-"};
  calderix::testing::TempDir home{"calderix-tf-home-"};
  calderix::testing::TempDir work{"calderix-tf-real-"};
  std::optional<std::string> old_runtime;
  stand_in::StandInSources sources;
  std::mutex mu;
  std::string output;
  OutputEmitter emit = [this](std::string_view, std::string_view, std::string_view line) {
    std::lock_guard lock(mu);
    output.append(line).append("\n");
  };
  TerraformTimers timers;
};

TEST_F(RealTerraform, InitPlanApplyAndAStaleSecondPlan) {
  ASSERT_TRUE(step("a", "init").ok) << output;
  const auto plan_a = step("a", "plan");
  ASSERT_TRUE(plan_a.ok) << output;
  EXPECT_EQ(plan_a.exit_code, 2);
  ASSERT_TRUE(plan_a.summary);
  EXPECT_EQ(plan_a.summary->add, 2u);
  EXPECT_EQ(plan_a.summary->resources.at(0).sensitive_attributes, std::vector<std::string>{"input"});
  // A second saved plan of the same folder, made before the first is applied.
  ASSERT_EQ(step("b", "plan").exit_code, 2) << output;

  const auto apply_a = step("a", "apply");
  EXPECT_TRUE(apply_a.ok) << output;
  ASSERT_TRUE(apply_a.last_deploy);
  EXPECT_EQ(apply_a.last_deploy->created, 2u);

  const auto again = step("a", "plan");
  EXPECT_TRUE(again.ok);
  EXPECT_EQ(again.exit_code, 0);
  EXPECT_EQ(again.has_changes, false);

  const auto apply_b = step("b", "apply");
  EXPECT_FALSE(apply_b.ok);
  EXPECT_EQ(apply_b.stale, "Terraform rejected the saved plan as stale (state changed since planning). Plan again.")
      << output;
  EXPECT_EQ(output.find("hunter2-secret-value"), std::string::npos);
}

TEST_F(RealTerraform, CancelMidApply) {
  ASSERT_TRUE(step("slow", "init").ok) << output;
  ASSERT_EQ(step("slow", "plan").exit_code, 2) << output;
  asio::io_context io;
  std::optional<TerraformRunResult> result;
  bool cancelled = false;
  asio::co_spawn(
      io,
      [&]() -> Task<void> {
        const TerraformRunRequest request{"f1", "slow", "real-slow-apply", "apply"};
        result = co_await run_terraform_step(sources, emit, request, timers);
      },
      [](std::exception_ptr e) {
        if (e) std::rethrow_exception(e);
      });
  asio::co_spawn(
      io,
      [&]() -> Task<void> {
        asio::steady_timer t(io);
        for (;;) {
          {
            std::lock_guard lock(mu);
            if (output.find("provisioning-started") != std::string::npos) break;
          }
          t.expires_after(std::chrono::milliseconds(10));
          co_await t.async_wait(asio::use_awaitable);
        }
        cancelled = cancel_terraform_run("real-slow-apply");
      },
      [](std::exception_ptr e) {
        if (e) std::rethrow_exception(e);
      });
  io.run();
  EXPECT_TRUE(cancelled);
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->cancelled);
  EXPECT_FALSE(result->ok);
  EXPECT_NE(output.find("Cancelling: sent interrupt"), std::string::npos);
}

}  // namespace
}  // namespace calderix::secrets::deploy
