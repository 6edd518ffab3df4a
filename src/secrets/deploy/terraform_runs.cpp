/*
 * Carries one Terraform step from request to result. run_terraform_step claims the run id, finds
 * the target, checks its arguments, claims the working folder and reads the S3 object, then passes
 * all of it to the step's function through a Runner. In memory the steps share only g_plans, where
 * plan leaves an entry that apply takes out and init drops. One mutex guards the plans and another
 * the busy folders; neither is held across a co_await or while a plan folder is deleted.
 */
#include "secrets/deploy/terraform_runs.hpp"

#include <fmt/format.h>

#include <map>
#include <mutex>
#include <set>

#include "core/errors.hpp"
#include "core/files/private_temp.hpp"
#include "core/json/json.hpp"
#include "core/process/tool_runner.hpp"
#include "core/text/time_text.hpp"
#include "secrets/deploy/deploy_texts.hpp"
#include "secrets/deploy/terraform_rules.hpp"
#include "secrets/managed_file_lookup.hpp"

namespace calderix::secrets::deploy {

namespace {

constexpr std::string_view kPlanFolderPrefix = "calderix-tfplan-";
constexpr std::string_view kPlanFileName = "calderix.tfplan";

[[noreturn]] void refuse(std::string_view sentence) { throw UserError(std::string(sentence)); }

std::string utc_now_text() { return format_iso8601(std::chrono::system_clock::now()); }

// A private folder (mode 0700) holding one plan file; removed with everything in it. It lies in
// the user's own runtime folder, never the shared temporary one, and what a crash leaves there
// is swept at the next start.
class PlanFolder {
 public:
  // The constructor is private and runs only once the folder exists, so the destructor's
  // remove_all reaches nothing but a folder made here.
  static std::unique_ptr<PlanFolder> create() {
    auto folder = make_private_temp_folder(kPlanFolderPrefix);
    if (!folder) refuse("Could not create a private folder for the plan.");
    return std::unique_ptr<PlanFolder>(new PlanFolder(*folder));
  }
  ~PlanFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  PlanFolder(const PlanFolder&) = delete;
  PlanFolder& operator=(const PlanFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path plan_file() const { return path_ / kPlanFileName; }

 private:
  explicit PlanFolder(std::filesystem::path p) : path_(std::move(p)) {}
  std::filesystem::path path_;
};

// Apply compares the hash, ETag, version, working folder and init arguments kept here with the
// current ones before it uses the plan file.
struct SavedPlan {
  std::unique_ptr<PlanFolder> folder;
  std::string repo_sha256;
  std::string s3_etag;
  std::optional<std::string> s3_version_id;
  std::string created_at;
  TerraformPlanSummary summary;
  // What the plan was made in: the canonical working folder and the init arguments.
  std::string working_dir;
  std::vector<std::string> init_args;
};

std::mutex g_plans_mu;
std::map<std::string, std::unique_ptr<SavedPlan>> g_plans;

std::string plan_key(const std::string& id, const std::string& target_id) { return id + "/" + target_id; }

// Removes a saved plan; its folder goes when the returned entry is dropped, outside the lock.
std::unique_ptr<SavedPlan> take_plan(const std::string& key) {
  std::lock_guard lock(g_plans_mu);
  const auto it = g_plans.find(key);
  if (it == g_plans.end()) return nullptr;
  auto plan = std::move(it->second);
  g_plans.erase(it);
  return plan;
}

void store_plan(const std::string& key, std::unique_ptr<SavedPlan> plan) {
  // Declared before the lock so that it is destroyed after it: a replaced plan's folder is deleted
  // once the mutex is free.
  std::unique_ptr<SavedPlan> replaced;
  std::lock_guard lock(g_plans_mu);
  auto& slot = g_plans[key];
  replaced = std::move(slot);
  slot = std::move(plan);
}

std::mutex g_dirs_mu;
std::set<std::string> g_busy_dirs;

// A working folder claimed for one step.
class DirectoryClaim {
 public:
  // A refused claim throws from the constructor, so its destructor does not run and the holder's
  // entry stays in the set.
  explicit DirectoryClaim(std::string dir) : dir_(std::move(dir)) {
    std::lock_guard lock(g_dirs_mu);
    if (!g_busy_dirs.insert(dir_).second) refuse(texts::kDirectoryBusy);
  }
  ~DirectoryClaim() {
    std::lock_guard lock(g_dirs_mu);
    g_busy_dirs.erase(dir_);
  }
  DirectoryClaim(const DirectoryClaim&) = delete;
  DirectoryClaim& operator=(const DirectoryClaim&) = delete;

 private:
  std::string dir_;
};

// Accepts 1 to 64 ASCII letters, digits, '-' and '_'; an empty id or one of 65 characters fails.
bool valid_run_id(const std::string& id) {
  if (id.empty() || id.size() > 64) return false;
  for (char c : id) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// Compares whole components, not characters: with folder /w/infra, /w/infra/a.tf is inside but
// /w/infra2/a.tf is not. A path equal to the folder counts as inside. The test is lexical: ".." is
// resolved in the text, symbolic links are not followed.
bool inside_folder(const std::filesystem::path& path, const std::filesystem::path& folder) {
  const auto p = path.lexically_normal();
  const auto f = folder.lexically_normal();
  auto a = p.begin();
  for (const auto& part : f) {
    // A folder written with a trailing slash ends in an empty component, which would match nothing
    // in the path.
    if (part.empty()) continue;
    if (a == p.end() || *a != part) return false;
    ++a;
  }
  return true;
}

SavedPlanInfo info_of(const SavedPlan& plan) {
  return {plan.created_at, plan.s3_etag, plan.s3_version_id, plan.summary};
}

// Everything a step shares once its preparation is done.
struct Prepared {
  const ManagedFile* file = nullptr;
  TerraformTarget target;
  std::filesystem::path working_dir;
  std::string program;
  std::vector<std::pair<std::string, std::string>> environment;
  std::string chdir;
  std::string key;
  EncryptedObject object;
  RepoCopy repo;
};

struct Runner {
  DeploySources& sources;
  const OutputEmitter& emit;
  const TerraformRunRequest& request;
  const TerraformTimers& timers;
  const RunIdClaim& claim;
  Prepared& prep;

  Task<TerraformProcessResult> run(std::vector<std::string> arguments,
                                   std::shared_ptr<const SensitiveValues> values) {
    // Sent before Terraform starts. terraform_command_line hides the backend settings, then
    // redact_tool_output hides any of the file's values that an argument contains.
    emit(request.run_id, "system",
         redact_tool_output(terraform_command_line(arguments, prep.target.aws_profile), *values));
    TerraformProcess process;
    process.program = prep.program;
    process.arguments = std::move(arguments);
    process.environment = prep.environment;
    process.values = values;
    process.sink = [this](std::string_view stream, std::string_view line) { emit(request.run_id, stream, line); };
    process.timers = timers.supervisor;
    co_return co_await supervise_terraform(claim, std::move(process));
  }

  // What a step's output must not show: the file's secret values and the backend settings.
  Task<std::shared_ptr<const SensitiveValues>> masked_values() {
    // All three steps await this before their process starts, so a file whose values cannot be
    // read stops the step instead of running with unmasked output.
    FileValues values = co_await sources.file_secret_values(*prep.file, prep.object.bytes);
    if (values.unreadable) throw UserError(fmt::format(fmt::runtime(texts::kValuesUnreadable), *values.unreadable));
    for (std::string& v : backend_config_values(prep.target.init_args)) values.values.push_back(std::move(v));
    co_return std::make_shared<const SensitiveValues>(values.values);
  }
};

Task<void> step_init(Runner& r, TerraformRunResult& result) {
  std::vector<std::string> args{r.prep.chdir, "init", "-input=false", "-no-color"};
  args.insert(args.end(), r.prep.target.init_args.begin(), r.prep.target.init_args.end());
  const auto process = co_await r.run(std::move(args), co_await r.masked_values());
  result.exit_code = process.exit_code;
  result.cancelled = process.cancelled;
  result.ok = process.exit_code == 0;
  // Dropped whatever the exit code, as init can change the backend or providers the plan was made
  // with. A refusal earlier in the step leaves the plan in place.
  take_plan(r.prep.key);
}

Task<void> step_plan(Runner& r, TerraformRunResult& result) {
  // This check and the next come before the old plan is dropped, so a step refused by them leaves
  // the earlier saved plan usable.
  if (r.prep.repo.state != "same") refuse(texts::kRepoMismatch);
  if (auto message = check_terraform_backend(r.prep.working_dir, r.prep.target.init_args)) {
    throw UserError(fmt::format(fmt::runtime(texts::kRunInitFirst), *message));
  }
  take_plan(r.prep.key);
  const auto values = co_await r.masked_values();
  auto folder = PlanFolder::create();
  // -detailed-exitcode splits success in two: 0 means no changes and 2 means changes, while 1 is
  // an error. On an error or a cancel the step returns below without a summary, and the local
  // folder goes with it.
  std::vector<std::string> args{r.prep.chdir, "plan", "-input=false", "-no-color", "-detailed-exitcode",
                                "-out=" + folder->plan_file().string()};
  args.insert(args.end(), r.prep.target.plan_args.begin(), r.prep.target.plan_args.end());
  const auto process = co_await r.run(std::move(args), values);
  result.exit_code = process.exit_code;
  result.cancelled = process.cancelled;
  if (process.cancelled || !(process.exit_code == 0 || process.exit_code == 2)) co_return;
  result.has_changes = process.exit_code == 2;

  // The plan read back stays in memory: its JSON holds the variables' values in clear.
  ToolInvocation show;
  show.program = r.prep.program;
  show.arguments = {r.prep.chdir, "show", "-json", "-no-color", folder->plan_file().string()};
  show.environment = r.prep.environment;
  show.timeout = r.timers.show_timeout;
  const ToolOutput shown = co_await run_tool(std::move(show));
  if (shown.exit_code != 0) refuse(texts::kShowFailed);
  const Json plan = Json::parse(shown.out, nullptr, false);
  if (plan.is_discarded()) refuse(texts::kShowUnreadable);
  result.summary = summarize_terraform_plan(plan);
  result.ok = true;
  // With exit 2 the folder moves into the saved entry and outlives the step. With exit 0 it is
  // removed on return, and the result still has its summary.
  if (process.exit_code == 2) {
    auto saved = std::make_unique<SavedPlan>();
    saved->folder = std::move(folder);
    saved->repo_sha256 = r.prep.repo.repo_sha256.value_or("");
    // These belong to the object read before planning, so an upload made while the plan ran shows
    // up as a difference at apply.
    saved->s3_etag = r.prep.object.info.etag;
    saved->s3_version_id = r.prep.object.info.version_id;
    saved->created_at = utc_now_text();
    saved->summary = *result.summary;
    saved->working_dir = r.prep.working_dir.string();
    saved->init_args = r.prep.target.init_args;
    store_plan(r.prep.key, std::move(saved));
  }
}

Task<void> step_apply(Runner& r, TerraformRunResult& result) {
  // Taken out first, so a plan gets one attempt: after a stale check, a refusal or a failed run, a
  // new plan is needed.
  std::unique_ptr<SavedPlan> plan = take_plan(r.prep.key);
  if (!plan) refuse(texts::kNoSavedPlan);
  std::optional<std::string> reason;
  // The first difference found is the one reported. A repository copy without a hash counts as
  // changed. The version is compared besides the ETag because two uploads of the same bytes can
  // share an ETag.
  if (!r.prep.repo.repo_sha256 || *r.prep.repo.repo_sha256 != plan->repo_sha256) {
    reason = std::string(texts::kRepoChanged);
  } else if (r.prep.object.info.etag != plan->s3_etag || r.prep.object.info.version_id != plan->s3_version_id) {
    reason = std::string(texts::kS3Changed);
  } else if (r.prep.working_dir.string() != plan->working_dir || r.prep.target.init_args != plan->init_args) {
    reason = std::string(texts::kTargetChanged);
  } else {
    reason = check_terraform_backend(r.prep.working_dir, r.prep.target.init_args);
  }
  if (reason) {
    result.stale = fmt::format(fmt::runtime(texts::kPlanDiscarded), *reason);
    co_return;
  }
  const auto values = co_await r.masked_values();
  // plan_args are not passed again, because the plan file already fixes what they chose.
  std::vector<std::string> args{r.prep.chdir, "apply", "-input=false", "-no-color", plan->folder->plan_file().string()};
  const auto process = co_await r.run(std::move(args), values);
  const TerraformPlanSummary summary = plan->summary;
  const std::string etag = plan->s3_etag;
  const std::optional<std::string> version = plan->s3_version_id;
  plan.reset();  // the plan file goes as soon as the run has ended
  result.exit_code = process.exit_code;
  result.cancelled = process.cancelled;
  result.ok = process.exit_code == 0 && !process.cancelled;
  // Terraform refuses a plan whose state has moved on since it was made; this text tells that case
  // from other failures. The search covers the lines the supervisor kept, in their masked form.
  for (const auto& line : process.output_lines) {
    if (line.find("Saved plan is stale") != std::string::npos) {
      result.stale = std::string(texts::kTerraformStale);
      break;
    }
  }
  if (!result.ok) co_return;
  LastDeploy last;
  last.mode = "terraform";
  last.at = utc_now_text();
  last.target = r.prep.target.label;
  last.s3_etag = etag;
  last.s3_version_id = version;
  last.created = summary.add;
  // Replaced resources count as updated: 2 added, 1 changed and 3 replaced are recorded as created
  // 2, updated 4.
  last.updated = summary.change + summary.replace;
  result.last_deploy = last;
  co_await r.sources.record_last_deploy(r.prep.file->id, last);
}

}  // namespace

TerraformTarget find_terraform_target(const ManagedFile& file, const std::string& target_id) {
  if (file.deploy_mode != "terraform") refuse(texts::kDeploysDirectly);
  for (const auto& t : file.terraform_targets) {
    if (t.id == target_id) return t;
  }
  refuse(texts::kTargetGone);
}

Task<TerraformRunResult> run_terraform_step(DeploySources& sources, OutputEmitter emit, TerraformRunRequest request,
                                            TerraformTimers timers) {
  if (!valid_run_id(request.run_id)) refuse(texts::kInvalidRunId);
  // Held until the step ends, so a second request with the same id is refused during the
  // preparation too.
  const RunIdClaim claim = claim_run_id(request.run_id);
  const auto files = co_await sources.load_workspace();
  Prepared prep;
  prep.file = &managed_file_with_id(files, request.id);
  prep.target = find_terraform_target(*prep.file, request.target_id);
  if (auto e = validate_terraform_args(prep.target.init_args, ArgumentKind::Init)) throw UserError(*e);
  if (auto e = validate_terraform_args(prep.target.plan_args, ArgumentKind::Plan)) throw UserError(*e);
  prep.working_dir = sources.validate_working_directory(prep.target.working_dir);
  prep.program = sources.resolve_terraform_path();
  // Claimed by folder and not by target, since two targets may name the same one. Steps in other
  // folders can run side by side.
  const DirectoryClaim directory(prep.working_dir.string());
  prep.environment = sources.tool_environment(prep.program, prep.target.aws_profile);
  prep.chdir = "-chdir=" + prep.working_dir.string();
  prep.key = plan_key(request.id, request.target_id);
  // Read once: the repository comparison, the masked values and the saved ETag all come from this
  // one read.
  prep.object = co_await sources.read_encrypted_object(*prep.file);
  prep.repo = sources.repository_copy_status(*prep.file, prep.object.bytes);

  TerraformRunResult result;
  result.step = request.step;
  Runner runner{sources, emit, request, timers, claim, prep};
  if (request.step == "init") {
    co_await step_init(runner, result);
  } else if (request.step == "plan") {
    co_await step_plan(runner, result);
  } else if (request.step == "apply") {
    co_await step_apply(runner, result);
  } else {
    refuse(texts::kUnknownStep);
  }
  co_return result;
}

// Takes neither claim, so it can answer while a step runs. During an apply it reports no saved
// plan, because apply has already taken it out.
Task<TerraformStatus> terraform_status(DeploySources& sources, std::string id, std::string target_id) {
  const auto files = co_await sources.load_workspace();
  const ManagedFile& file = managed_file_with_id(files, id);
  const TerraformTarget target = find_terraform_target(file, target_id);
  const std::filesystem::path dir = sources.validate_working_directory(target.working_dir);
  const EncryptedObject object = co_await sources.read_encrypted_object(file);
  TerraformStatus status;
  status.backend_message = check_terraform_backend(dir, target.init_args);
  status.backend_ok = !status.backend_message;
  {
    // Covers the copy made by info_of as well as the lookup, since another thread could take the
    // entry once the lock is released.
    std::lock_guard lock(g_plans_mu);
    const auto it = g_plans.find(plan_key(id, target_id));
    if (it != g_plans.end()) status.saved_plan = info_of(*it->second);
  }
  std::error_code ec;
  status.initialized = std::filesystem::is_directory(dir / ".terraform", ec);
  status.repo_inside_working_dir = file.git_path && inside_folder(*file.git_path, dir);
  status.repo = sources.repository_copy_status(file, object.bytes);
  status.object = object.info;
  co_return status;
}

void discard_saved_plan(const std::string& id, const std::string& target_id) { take_plan(plan_key(id, target_id)); }

void sweep_plan_folders(bool include_own) {
  if (include_own) {
    // The swap empties g_plans under the lock; the folders are deleted at the end of this block,
    // after the lock is released and before the sweep.
    std::map<std::string, std::unique_ptr<SavedPlan>> saved;
    {
      std::lock_guard lock(g_plans_mu);
      saved.swap(g_plans);
    }
  }
  sweep_private_temp_folders(kPlanFolderPrefix, include_own);
}

}  // namespace calderix::secrets::deploy
