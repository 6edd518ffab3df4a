// Where the sops and terraform executables are and which version each prints, for the Secrets
// settings; and the check of paths the user sets for them.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/codec/describe.hpp"
#include "core/runtime.hpp"
#include "secrets/secrets_records.hpp"

namespace calderix::secrets {

struct ToolStatus {
  std::optional<std::string> path;
  std::optional<std::string> version;
  std::optional<std::string> error;
};

struct ToolsStatus {
  ToolStatus sops;
  ToolStatus terraform;
};

// Locates the tool and runs its version probe (a hang is given up after `timeout`). Never fails:
// a tool that cannot be found, started or run, hangs, or prints no version has `error` set with
// the reason (a probe that printed one is not an error, whatever its exit status).
Task<ToolStatus> probe_tool_version(std::string tool, std::vector<std::string> args, std::optional<std::string> configured,
                                    std::chrono::steady_clock::duration timeout = std::chrono::seconds(20));

Task<ToolsStatus> secrets_tool_status();

// Checks each non-blank path, then stores both; the registry as saved.
SecretsRegistry secrets_set_tool_paths(const ToolPaths& paths);

}  // namespace calderix::secrets

CALDERIX_RECORD(calderix::secrets::ToolStatus, "ToolStatus", false, optional("path", &A::path),
                optional("version", &A::version), optional("error", &A::error));
CALDERIX_RECORD(calderix::secrets::ToolsStatus, "ToolsStatus", false, required("sops", &A::sops),
                required("terraform", &A::terraform));
