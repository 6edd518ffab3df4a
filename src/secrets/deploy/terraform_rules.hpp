// The rules a Terraform target's extra arguments must follow, the check that Terraform's
// initialised backend is the one the target's init arguments ask for, and the summary of a
// saved plan as `terraform show -json` prints it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/json/json_fwd.hpp"
#include "secrets/deploy/deploy_records.hpp"

namespace calderix::secrets::deploy {

enum class ArgumentKind { Init, Plan };

// None when every argument is acceptable, else the sentence of the first that is not: the
// workspace's own rules (secrets/terraform_args), so a target it stored is one a run accepts.
std::optional<std::string> validate_terraform_args(const std::vector<std::string>& args, ArgumentKind kind);

// None when the backend matches, else one sentence. Reads files only.
std::optional<std::string> check_terraform_backend(const std::filesystem::path& working_dir,
                                                   const std::vector<std::string>& init_args);

TerraformPlanSummary summarize_terraform_plan(const Json& plan);
std::optional<TerraformResourceChange> summarize_resource_change(const Json& element);

}  // namespace calderix::secrets::deploy
