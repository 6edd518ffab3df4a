// The extra arguments a user may give Terraform's init and plan steps: no control characters,
// one allow-list per step, and no ".." in the file arguments.
#pragma once

#include <string>
#include <vector>

namespace calderix::secrets {

enum class TerraformArgsKind { Init, Plan };

// Throws UserError with the sentence for the first argument that fails.
void validate_terraform_args(const std::vector<std::string>& args, TerraformArgsKind kind);

}  // namespace calderix::secrets
