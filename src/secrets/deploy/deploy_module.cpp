// The deploy commands of the secrets feature as the pages call them: direct plan, apply and
// reveal, and the Terraform run, cancel, status and discard. Terraform's output goes to the
// pages as "secrets://terraform-output" events.
#include "core/codec/codec.hpp"
#include "dispatch/module.hpp"
#include "secrets/deploy/direct_deploy.hpp"
#include "secrets/deploy/terraform_runs.hpp"
#include "secrets/deploy/terraform_supervisor.hpp"

namespace calderix::secrets::deploy {
namespace {

using dispatch::CommandContext;

struct FileArgs {
  std::string id;
};

// The fingerprint is the one handed out inside a DirectPlan. It comes back with the confirmation,
// and both go to apply_direct_deploy unchanged.
struct ApplyArgs {
  std::string id;
  DirectPlanFingerprint fingerprint;
  ApplyConfirmation confirmation;
};

struct RevealArgs {
  std::string id;
  std::string name;
  std::string key;
};

// Shared by the status and discard commands; a Terraform target is named by the file's id together
// with its own.
struct TargetArgs {
  std::string id;
  std::string target_id;
};

struct CancelArgs {
  std::string run_id;
};

}  // namespace
}  // namespace calderix::secrets::deploy

// The records use fully qualified names at global scope, so the namespace is closed above and
// opened again below. The quoted keys are the ones the pages send, and renaming one breaks its
// callers.
CALDERIX_RECORD(calderix::secrets::deploy::FileArgs, "SecretsDeployFileArgs", false, required("id", &A::id));
CALDERIX_RECORD(calderix::secrets::deploy::ApplyArgs, "SecretsApplyDirectArgs", false, required("id", &A::id),
                required("fingerprint", &A::fingerprint), required("confirmation", &A::confirmation));
CALDERIX_RECORD(calderix::secrets::deploy::RevealArgs, "SecretsRevealArgs", false, required("id", &A::id),
                required("name", &A::name), required("key", &A::key));
CALDERIX_RECORD(calderix::secrets::deploy::TargetArgs, "SecretsTerraformTargetArgs", false, required("id", &A::id),
                required("targetId", &A::target_id));
// This type is not declared here, unlike the argument structs above; only its description is.
CALDERIX_RECORD(calderix::secrets::deploy::TerraformRunRequest, "SecretsTerraformRunArgs", false,
                required("id", &A::id), required("targetId", &A::target_id), required("runId", &A::run_id),
                required("step", &A::step));
CALDERIX_RECORD(calderix::secrets::deploy::CancelArgs, "SecretsTerraformCancelArgs", false,
                required("runId", &A::run_id));

namespace calderix::secrets::deploy {
namespace {

// Built by hand because the set of keys depends on the status: a stale answer has only status and
// reasons, any other has status, results and lastDeploy, the last being null when absent.
Json apply_answer(const DirectApplyResult& r) {
  Json out = Json::object();
  out["status"] = r.status;
  if (r.status == "stale") {
    out["reasons"] = r.reasons;
  } else {
    out["results"] = codec::write(r.results);
    out["lastDeploy"] = r.last_deploy ? codec::write(*r.last_deploy) : Json(nullptr);
  }
  return out;
}

// The arguments are taken by reference in a coroutine, so the caller must keep them alive until
// the task has finished. The same holds for the other handlers.
Task<DirectPlan> plan_direct(const FileArgs& a, CommandContext&) {
  // Stays a local until the awaited call, which works on *sources, is done.
  auto sources = deploy_sources();
  co_return co_await plan_direct_deploy(*sources, a.id);
}

Task<Json> apply_direct(const ApplyArgs& a, CommandContext&) {
  auto sources = deploy_sources();
  co_return apply_answer(co_await apply_direct_deploy(*sources, a.id, a.fingerprint, a.confirmation));
}

Task<std::optional<std::string>> reveal(const RevealArgs& a, CommandContext&) {
  auto sources = deploy_sources();
  co_return co_await reveal_deployed_value(*sources, a.id, a.name, a.key);
}

Task<TerraformStatus> status(const TargetArgs& a, CommandContext&) {
  auto sources = deploy_sources();
  co_return co_await terraform_status(*sources, a.id, a.target_id);
}

Task<TerraformRunResult> run(const TerraformRunRequest& a, CommandContext& ctx) {
  auto sources = deploy_sources();
  Shell& shell = ctx.shell();
  // emit refers to the shell by reference and lives in this coroutine's frame, so it must not be
  // called once the run has been awaited.
  const OutputEmitter emit = [&shell](std::string_view run_id, std::string_view stream, std::string_view line) {
    Json payload = {{"runId", run_id}, {"stream", stream}, {"line", line}};
    try {
      shell.emit(kTerraformOutputEvent, payload);
    } catch (...) {
      // A lost event is not the run's failure.
    }
  };
  co_return co_await run_terraform_step(*sources, emit, a);
}

// Finds the run by the id the page sent as runId when starting it. It awaits nothing and answers
// with what cancel_terraform_run returns.
Task<bool> cancel(const CancelArgs& a, CommandContext&) { co_return cancel_terraform_run(a.run_id); }

// Saved plans hold the file's values in clear: what a crash left is removed at start, and this
// run's own plans when the program ends.
struct PlanFolderSweep {
  PlanFolderSweep() { sweep_plan_folders(false); }
  ~PlanFolderSweep() { sweep_plan_folders(true); }
  // A copy would run the destructor's sweep a second time, possibly while the program still needs
  // its saved plans.
  PlanFolderSweep(const PlanFolderSweep&) = delete;
  PlanFolderSweep& operator=(const PlanFolderSweep&) = delete;
};

// Has no result of its own, so the page gets JSON null.
Task<Json> discard(const TargetArgs& a, CommandContext&) {
  discard_saved_plan(a.id, a.target_id);
  co_return nullptr;
}

}  // namespace

void register_module(dispatch::Module& module) {
  // The state object ties the two sweeps to the lifetime of the module's state. The names below
  // are what the pages call, so they must stay in step with them.
  module.emplace_state<PlanFolderSweep>();
  module.add("secrets_plan_direct", &plan_direct);
  module.add("secrets_apply_direct", &apply_direct);
  module.add("secrets_reveal_deployed_value", &reveal);
  module.add("secrets_terraform_status", &status);
  module.add("secrets_terraform_run", &run);
  module.add("secrets_terraform_cancel", &cancel);
  module.add("secrets_terraform_discard_plan", &discard);
}

}  // namespace calderix::secrets::deploy
