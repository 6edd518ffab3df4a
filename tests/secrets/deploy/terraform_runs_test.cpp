#include "secrets/deploy/terraform_runs.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <mutex>

#include "core/files/data_folders.hpp"
#include "core/json/json.hpp"
#include "secrets/deploy/deploy_stand_in.hpp"
#include "support/run_task.hpp"
#include "support/temp_home.hpp"

namespace calderix::secrets::deploy {
namespace {

using calderix::testing::run_task;
const std::string kMasked(kRedactedMarker);

struct Events {
  std::mutex mu;
  std::vector<std::array<std::string, 3>> all;
  void add(std::string_view run, std::string_view stream, std::string_view line) {
    std::lock_guard lock(mu);
    all.push_back({std::string(run), std::string(stream), std::string(line)});
  }
  std::vector<std::string> lines(std::string_view run, std::string_view stream) {
    std::lock_guard lock(mu);
    std::vector<std::string> out;
    for (const auto& e : all) {
      if (e[0] == run && e[1] == stream) out.push_back(e[2]);
    }
    return out;
  }
  bool seen(std::string_view line) {
    std::lock_guard lock(mu);
    for (const auto& e : all) {
      if (e[2] == line) return true;
    }
    return false;
  }
  std::string joined() {
    std::lock_guard lock(mu);
    std::string out;
    for (const auto& e : all) out += e[2] + "\n";
    return out;
  }
};

class TerraformRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    // Plan folders go to the user's runtime folder: a private one per test.
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    if (old) old_runtime = old;
    ::setenv("XDG_RUNTIME_DIR", tmp.path().c_str(), 1);
    if (stand_in::StandInSources::fake_terraform().find("/tests/") == 0) GTEST_SKIP() << "CALDERIX_SOURCE_DIR unset";
    std::ofstream(work.path() / "main.tf") << "resource \"terraform_data\" \"one\" {}\n";
    ManagedFile file;
    file.id = "f1";
    file.label = "App secrets";
    file.s3_uri = "s3://bucket/app.enc.json";
    file.s3_profile = "dev";
    file.deploy_mode = "terraform";
    file.git_path = (work.path() / "secrets" / "app.json").string();
    file.terraform_targets.push_back({"prod", "Production", work.path().string(), "prod-profile", {}, {}});
    sources.files.push_back(file);
    emit = [this](std::string_view run, std::string_view stream, std::string_view line) { events.add(run, stream, line); };
    // The fake obeys an interrupt, so the grace before a kill is never waited out; it only has
    // to be long enough for a busy machine to start the fake's handler.
    timers.supervisor.cancel_grace = std::chrono::seconds(20);
    timers.supervisor.cancel_poll = std::chrono::milliseconds(2);
  }
  void TearDown() override {
    if (old_runtime) {
      ::setenv("XDG_RUNTIME_DIR", old_runtime->c_str(), 1);
    } else {
      ::unsetenv("XDG_RUNTIME_DIR");
    }
  }
  void script(const Json& doc) { std::ofstream(work.path() / ".fake-terraform.json") << doc.dump(); }
  TerraformRunResult step(const std::string& step, const std::string& run_id = "run-1") {
    return run_task(run_terraform_step(sources, emit, {"f1", "prod", run_id, step}, timers));
  }
  std::string refusal(const std::string& step, const std::string& run_id = "run-1") {
    try {
      (void)step_result(step, run_id);
    } catch (const UserError& e) {
      return e.what();
    }
    return "(no refusal)";
  }
  TerraformRunResult step_result(const std::string& s, const std::string& run_id) { return step(s, run_id); }
  std::vector<std::string> plan_folders() {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(runtime_folder(), ec)) {
      if (e.path().filename().string().rfind("calderix-tfplan-", 0) == 0) out.push_back(e.path().string());
    }
    return out;
  }
  std::filesystem::path runtime_folder() const { return tmp.path() / std::string(kBundleId); }

  calderix::testing::TempDir tmp{"calderix-tf-tmp-"};
  std::optional<std::string> old_runtime;
  calderix::testing::TempDir work{"calderix-tf-work-"};
  stand_in::StandInSources sources;
  Events events;
  OutputEmitter emit;
  TerraformTimers timers;
};

TEST_F(TerraformRuns, InitPlanApplyThenNothingToPlan) {
  const auto init = step("init");
  EXPECT_TRUE(init.ok);
  EXPECT_EQ(init.exit_code, 0);
  EXPECT_EQ(events.lines("run-1", "system").at(0),
            "$ terraform -chdir=" + std::filesystem::canonical(work.path()).string() +
                " init -input=false -no-color (AWS_PROFILE=prod-profile)");

  const auto plan = step("plan");
  EXPECT_TRUE(plan.ok);
  EXPECT_EQ(plan.exit_code, 2);
  EXPECT_EQ(plan.has_changes, true);
  ASSERT_TRUE(plan.summary);
  EXPECT_EQ(plan.summary->add, 2u);
  EXPECT_EQ(plan.summary->terraform_version, "1.11.4");
  EXPECT_EQ(plan.summary->resources.at(0).sensitive_attributes, std::vector<std::string>{"input"});
  // The show output holds a variable's value in clear; it never reaches an event.
  EXPECT_EQ(events.joined().find("s3cr3t-value-1"), std::string::npos);
  const auto folders = plan_folders();
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_EQ(std::filesystem::status(folders[0]).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);

  const auto status = run_task(terraform_status(sources, "f1", "prod"));
  EXPECT_TRUE(status.initialized);
  EXPECT_TRUE(status.backend_ok);
  EXPECT_TRUE(status.repo_inside_working_dir);
  ASSERT_TRUE(status.saved_plan);
  EXPECT_EQ(status.saved_plan->s3_etag, "\"etag-1\"");

  const auto apply = step("apply");
  EXPECT_TRUE(apply.ok);
  EXPECT_EQ(apply.stale, std::nullopt);
  ASSERT_TRUE(apply.last_deploy);
  EXPECT_EQ(apply.last_deploy->mode, "terraform");
  EXPECT_EQ(apply.last_deploy->target, "Production");
  EXPECT_EQ(apply.last_deploy->created, 2u);
  EXPECT_EQ(apply.last_deploy->s3_version_id, "ver-1");
  ASSERT_EQ(sources.recorded.size(), 1u);
  EXPECT_TRUE(plan_folders().empty());

  const auto again = step("plan");
  EXPECT_TRUE(again.ok);
  EXPECT_EQ(again.has_changes, false);
  EXPECT_TRUE(plan_folders().empty());
  EXPECT_EQ(refusal("apply"), "No saved plan for this target. Plan first.");
}

TEST_F(TerraformRuns, ApplyRefusesAPlanWhoseInputsMoved) {
  ASSERT_TRUE(step("init").ok);
  struct Case {
    const char* name;
    std::function<void()> move;
    std::string stale;
  };
  const std::string tail = " The saved plan was discarded; plan again.";
  const Case cases[] = {
      {"S3 object replaced", [this] { sources.object.info.etag = "\"etag-2\""; },
       "The S3 file changed after the plan." + tail},
      {"new version, same bytes", [this] { sources.object.info.version_id = "ver-2"; },
       "The S3 file changed after the plan." + tail},
      {"repository copy changed", [this] { sources.repo.repo_sha256 = "repo-sha-2"; },
       "The repository file changed after the plan." + tail},
      {"init arguments changed", [this] { sources.files[0].terraform_targets[0].init_args = {"-upgrade"}; },
       "The target's folder or init arguments changed after the plan." + tail},
      {"backend changed", [this] { sources.files[0].terraform_targets[0].init_args = {"-backend-config=bucket=b"}; },
       "The target's folder or init arguments changed after the plan." + tail},
  };
  for (const auto& c : cases) {
    const auto saved_object = sources.object;
    const auto saved_repo = sources.repo;
    const auto saved_targets = sources.files[0].terraform_targets;
    std::ofstream(work.path() / "main.tf", std::ios::app) << "# " << c.name << "\n";
    ASSERT_EQ(step("plan").has_changes, true) << c.name;
    c.move();
    const auto apply = step("apply");
    EXPECT_EQ(apply.stale, c.stale) << c.name;
    EXPECT_FALSE(apply.ok) << c.name;
    EXPECT_EQ(apply.exit_code, std::nullopt) << c.name;
    EXPECT_TRUE(plan_folders().empty()) << c.name;
    EXPECT_EQ(refusal("apply"), "No saved plan for this target. Plan first.") << c.name;
    sources.object = saved_object;
    sources.repo = saved_repo;
    sources.files[0].terraform_targets = saved_targets;
  }
  EXPECT_TRUE(sources.recorded.empty());
}

TEST_F(TerraformRuns, TerraformsOwnStaleRefusal) {
  ASSERT_TRUE(step("init").ok);
  ASSERT_EQ(step("plan").has_changes, true);
  // Someone else applies in between: the state's serial moves on.
  std::ofstream(work.path() / "fake.tfstate") << R"({"serial": 7, "digest": "other"})";
  const auto apply = step("apply");
  EXPECT_FALSE(apply.ok);
  EXPECT_EQ(apply.exit_code, 1);
  EXPECT_EQ(apply.stale, "Terraform rejected the saved plan as stale (state changed since planning). Plan again.");
  EXPECT_EQ(apply.last_deploy, std::nullopt);
}

TEST_F(TerraformRuns, OutputIsMaskedAndUnreadableValuesRefusePlanAndApply) {
  ASSERT_TRUE(step("init").ok);
  sources.files[0].terraform_targets[0].plan_args = {"-var=db_password=hunter2-secret-value"};
  script({{"plan",
           {{"stdout",
             {"  + value = \"hunter2-secret-value\"", "  + json  = \"{\\\"pw\\\":\\\"hunter2-secret-value\\\"}\"",
              "key AKIAABCDEFGHIJKLMNOP", "-----BEGIN RSA PRIVATE KEY-----", "MIIEpAIBAAKCAQEA",
              "-----END RSA PRIVATE KEY-----", "done"}},
            {"exit", 1}}}});
  const auto plan = step("plan", "masked");
  EXPECT_EQ(plan.exit_code, 1);
  EXPECT_FALSE(plan.ok);
  const auto out = events.lines("masked", "stdout");
  EXPECT_EQ(out, (std::vector<std::string>{"  + value = \"" + kMasked + "\"", "  + json  = \"{\\\"pw\\\":\\\"" + kMasked + "\\\"}\"",
                                          "key " + kMasked, kMasked, kMasked, kMasked, "done"}));
  const auto system = events.lines("masked", "system");
  ASSERT_EQ(system.size(), 1u);
  EXPECT_NE(system[0].find("-var=db_password=" + kMasked), std::string::npos) << system[0];
  EXPECT_EQ(events.joined().find("hunter2"), std::string::npos);
  EXPECT_TRUE(plan_folders().empty());

  sources.values = {{}, std::string("no profile could decrypt the file")};
  const std::string refused = refusal("plan");
  EXPECT_EQ(refused,
            "The file's values could not be read, so Terraform's output could not be masked: no profile could decrypt "
            "the file");
  EXPECT_EQ(refusal("apply"), "No saved plan for this target. Plan first.");
}

TEST_F(TerraformRuns, PreparationRefusals) {
  EXPECT_EQ(refusal("plan", std::string(65, 'a')), "Invalid run ID.");
  EXPECT_EQ(refusal("plan", "has space"), "Invalid run ID.");
  EXPECT_EQ(refusal("Plan"), "Unknown Terraform step.");
  EXPECT_EQ(refusal("plan"), "Terraform is not initialized in this directory. Run init for this target first.");
  sources.repo.state = "differs";
  EXPECT_EQ(refusal("plan"), "The repository copy does not match S3. Sync it before planning.");
  sources.repo.state = "same";
  sources.files[0].terraform_targets[0].plan_args = {"-upgrade"};
  EXPECT_EQ(refusal("init"), "Terraform argument \"-upgrade\" is not allowed here.");
  sources.files[0].deploy_mode = "direct";
  EXPECT_EQ(refusal("init"), "This file deploys directly, not through Terraform.");
  sources.files[0].id = "other";
  EXPECT_EQ(refusal("init"), "That managed file no longer exists. Reload the workspace.");
}

TEST_F(TerraformRuns, CancelMidRunAndClaimsOfFolderAndRunId) {
  ASSERT_TRUE(step("init").ok);
  script({{"plan", {{"stdout", {"planning"}}, {"hang", true}}}});
  asio::io_context io;
  std::optional<TerraformRunResult> first;
  std::vector<std::string> refusals;
  bool cancel_answer = false;
  asio::co_spawn(
      io,
      [&]() -> Task<void> {
        const TerraformRunRequest request{"f1", "prod", "long", "plan"};
        first = co_await run_terraform_step(sources, emit, request, timers);
      },
      [](std::exception_ptr e) {
        if (e) std::rethrow_exception(e);
      });
  asio::co_spawn(
      io,
      [&]() -> Task<void> {
        asio::steady_timer t(io);
        while (!events.seen("planning")) {
          t.expires_after(std::chrono::milliseconds(2));
          co_await t.async_wait(asio::use_awaitable);
        }
        const std::vector<std::string> others{"long", "other"};
        for (const auto& run_id : others) {
          try {
            const TerraformRunRequest request{"f1", "prod", run_id, "init"};
            (void)co_await run_terraform_step(sources, emit, request, timers);
            refusals.push_back("(ran)");
          } catch (const UserError& e) {
            refusals.push_back(e.what());
          }
        }
        cancel_answer = cancel_terraform_run("long");
      },
      [](std::exception_ptr e) {
        if (e) std::rethrow_exception(e);
      });
  io.run();
  EXPECT_EQ(refusals, (std::vector<std::string>{"A run with this ID is already in progress.",
                                                "Terraform is already running in this directory."}));
  EXPECT_TRUE(cancel_answer);
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->cancelled);
  EXPECT_FALSE(first->ok);
  EXPECT_EQ(first->exit_code, 1);
  EXPECT_EQ(first->has_changes, std::nullopt);
  EXPECT_TRUE(events.seen("Interrupt received.")) << events.joined();
  EXPECT_TRUE(plan_folders().empty());
  // The folder is free again.
  script(Json::object());
  EXPECT_TRUE(step("init", "after").ok);
}

TEST_F(TerraformRuns, DiscardForgetsTheSavedPlan) {
  ASSERT_TRUE(step("init").ok);
  ASSERT_EQ(step("plan").has_changes, true);
  ASSERT_TRUE(run_task(terraform_status(sources, "f1", "prod")).saved_plan);
  discard_saved_plan("f1", "prod");
  discard_saved_plan("f1", "prod");
  EXPECT_EQ(run_task(terraform_status(sources, "f1", "prod")).saved_plan, std::nullopt);
  EXPECT_TRUE(plan_folders().empty());
  // An init also drops the saved plan, whatever its exit code.
  ASSERT_EQ(step("plan").has_changes, true);
  script({{"init", {{"exit", 1}}}});
  EXPECT_FALSE(step("init").ok);
  EXPECT_EQ(refusal("apply"), "No saved plan for this target. Plan first.");
}

TEST_F(TerraformRuns, StatusOfAnUninitialisedFolder) {
  const auto status = run_task(terraform_status(sources, "f1", "prod"));
  EXPECT_FALSE(status.initialized);
  EXPECT_FALSE(status.backend_ok);
  EXPECT_EQ(status.backend_message, "Terraform is not initialized in this directory.");
  EXPECT_EQ(status.saved_plan, std::nullopt);
  sources.files[0].git_path = (work.path().string() + "-old/app.json");
  EXPECT_FALSE(run_task(terraform_status(sources, "f1", "prod")).repo_inside_working_dir);
}

TEST_F(TerraformRuns, BackendSettingsAndTheFilesValuesAreHiddenInInit) {
  sources.values = {{"file-secret-value-9"}, std::nullopt};
  sources.files[0].terraform_targets[0].init_args = {"-backend-config=password=pw", "-backend-config=token=backend-tok-77",
                                                     "-backend-config=backend.hcl"};
  script({{"init", {{"stdout", {"using backend-tok-77 and file-secret-value-9"}}}}});
  ASSERT_TRUE(step("init").ok) << events.joined();
  EXPECT_EQ(events.lines("run-1", "system").at(0),
            "$ terraform -chdir=" + std::filesystem::canonical(work.path()).string() +
                " init -input=false -no-color -backend-config=password=" + kMasked + " -backend-config=token=" +
                kMasked + " -backend-config=backend.hcl (AWS_PROFILE=prod-profile)");
  EXPECT_TRUE(events.seen("using " + kMasked + " and " + kMasked)) << events.joined();
  EXPECT_EQ(events.joined().find("backend-tok-77"), std::string::npos);
  EXPECT_EQ(events.joined().find("file-secret-value-9"), std::string::npos);
}

// Plans lie in the user's runtime folder, which must be ours alone; folders that crashed runs
// left there go at the next start, this run's own at its end.
TEST_F(TerraformRuns, PlanFoldersLiveInAPrivateRuntimeFolderAndAreSwept) {
  ASSERT_TRUE(step("init").ok);
  ASSERT_EQ(step("plan").has_changes, true);
  ASSERT_EQ(plan_folders().size(), 1u);
  struct stat st {};
  ASSERT_EQ(::stat(runtime_folder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A folder of a process that no longer runs (pid 0x7ffffff0 is past any pid_max).
  const auto crashed = runtime_folder() / "calderix-tfplan-2147483632-abcdef";
  std::filesystem::create_directories(crashed);
  std::ofstream(crashed / "calderix.tfplan") << "secret plan";
  sweep_plan_folders(false);
  EXPECT_FALSE(std::filesystem::exists(crashed));
  EXPECT_EQ(plan_folders().size(), 1u);  // ours stays while the program runs
  EXPECT_TRUE(run_task(terraform_status(sources, "f1", "prod")).saved_plan);
  sweep_plan_folders(true);
  EXPECT_TRUE(plan_folders().empty());
  EXPECT_EQ(run_task(terraform_status(sources, "f1", "prod")).saved_plan, std::nullopt);
}

TEST_F(TerraformRuns, ARuntimeFolderOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the folder to another user";
  ASSERT_TRUE(step("init").ok);
  std::filesystem::create_directories(runtime_folder());
  ASSERT_EQ(::chown(runtime_folder().c_str(), 65534, 65534), 0);
  EXPECT_EQ(refusal("plan"), "Could not create a private folder for the plan.");
  EXPECT_TRUE(plan_folders().empty());
}

}  // namespace
}  // namespace calderix::secrets::deploy
