// What the secrets feature's child programs (sops, terraform) see: a fresh environment with a
// predictable PATH, the user's AWS configuration files and the one profile chosen for the job,
// and nothing else of the program's own environment (no keys, no region, no proxy).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "secrets/secrets_records.hpp"

namespace calderix::secrets {

using Environment = std::vector<std::pair<std::string, std::string>>;

// PATH (the program's folder, then the fixed folders, neighbours not repeated),
// AWS_SDK_LOAD_CONFIG=1, HOME, AWS_PROFILE, TF_IN_AUTOMATION=1 for terraform, and
// AWS_CONFIG_FILE / AWS_SHARED_CREDENTIALS_FILE when the program has them.
Environment tool_environment(const std::string& program, const std::optional<std::string>& profile, bool terraform);

// The executables the registry's tool paths lead to (UserError with the locating sentence).
std::string resolve_sops_path(const SecretsRegistry& registry);
std::string resolve_terraform_path(const SecretsRegistry& registry);

}  // namespace calderix::secrets
