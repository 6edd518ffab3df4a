// Terraform steps for one target of a managed file: init, plan and apply, tied together by a
// saved plan held in memory. A plan that finds changes is kept, with its plan file in a private
// 0700 folder, together with what it rests on (the S3 object, the repository copy, the target's
// folder and init arguments); apply runs only that plan and only while none of those moved.
// Plan and apply mask the file's values in Terraform's output and refuse to run when those
// values cannot be read. The status and discard commands read and empty the saved plans.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "secrets/deploy/deploy_sources.hpp"
#include "secrets/deploy/terraform_supervisor.hpp"

namespace calderix::secrets::deploy {

// Sends one output event of a run: runId, stream, line.
using OutputEmitter = std::function<void(std::string_view run_id, std::string_view stream, std::string_view line)>;

struct TerraformRunRequest {
  std::string id;
  std::string target_id;
  std::string run_id;
  std::string step;
};

struct TerraformTimers {
  SupervisorTimers supervisor;
  std::chrono::steady_clock::duration show_timeout = std::chrono::seconds(300);
};

// Arguments are taken by value: a coroutine must not hold references to its caller's temporaries.
Task<TerraformRunResult> run_terraform_step(DeploySources& sources, OutputEmitter emit, TerraformRunRequest request,
                                            TerraformTimers timers = {});

struct TerraformStatus {
  bool initialized = false;
  bool backend_ok = false;
  std::optional<std::string> backend_message;
  bool repo_inside_working_dir = false;
  S3ObjectInfo object;
  RepoCopy repo;
  std::optional<SavedPlanInfo> saved_plan;
};

Task<TerraformStatus> terraform_status(DeploySources& sources, std::string id, std::string target_id);
void discard_saved_plan(const std::string& id, const std::string& target_id);

// Removes the plan folders that ended runs of this program left behind: those of processes that
// are gone (a crash), and with `include_own` this process's own saved plans too (at exit).
void sweep_plan_folders(bool include_own);

// The target of a Terraform-mode file, or UserError.
TerraformTarget find_terraform_target(const ManagedFile& file, const std::string& target_id);

}  // namespace calderix::secrets::deploy

CALDERIX_RECORD(calderix::secrets::deploy::RepoCopy, "RepoCopyStatus", false, required("state", &A::state),
                optional("path", &A::path), optional("repoSha256", &A::repo_sha256),
                optional("s3Sha256", &A::s3_sha256), optional("message", &A::message));
CALDERIX_RECORD(calderix::secrets::deploy::TerraformStatus, "TerraformStatus", false,
                required("initialized", &A::initialized), required("backendOk", &A::backend_ok),
                optional("backendMessage", &A::backend_message),
                required("repoInsideWorkingDir", &A::repo_inside_working_dir), required("object", &A::object),
                required("repo", &A::repo), optional("savedPlan", &A::saved_plan));
