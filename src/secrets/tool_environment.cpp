/*
 * Builds a child's environment from an empty list, so a variable reaches the tool only if it is
 * added here. The two resolvers pass the registry's configured path on to the shared lookup.
 */
#include "secrets/tool_environment.hpp"

#include <cstdlib>
#include <filesystem>

#include "core/process/executable_lookup.hpp"
#include "core/text/utf8.hpp"

namespace calderix::secrets {

Environment tool_environment(const std::string& program, const std::optional<std::string>& profile, bool terraform) {
  std::vector<std::string> folders;
  std::filesystem::path p(program);
  if (p.has_parent_path()) folders.push_back(repair_utf8(p.parent_path().string()));
  for (const char* f : {"/opt/homebrew/bin", "/usr/local/bin", "/usr/bin", "/bin", "/usr/sbin", "/sbin"}) {
    // Compares with the last folder only: for a program in /opt/homebrew/bin the first fixed
    // folder is skipped, but one in /usr/bin has that folder listed twice, which leaves the search
    // order unchanged.
    if (folders.empty() || folders.back() != f) folders.emplace_back(f);
  }
  std::string path;
  for (const auto& f : folders) {
    if (!path.empty()) path += ':';
    path += f;
  }
  Environment env;
  env.emplace_back("PATH", path);
  env.emplace_back("AWS_SDK_LOAD_CONFIG", "1");
  if (auto home = LookupEnvironment::current().home; home && !home->empty()) env.emplace_back("HOME", *home);
  if (profile) env.emplace_back("AWS_PROFILE", *profile);
  if (terraform) env.emplace_back("TF_IN_AUTOMATION", "1");
  for (const char* name : {"AWS_CONFIG_FILE", "AWS_SHARED_CREDENTIALS_FILE"}) {
    const char* value = std::getenv(name);
    // An unset variable, or one that is not UTF-8, is left out entirely.
    if (value && is_valid_utf8(value)) env.emplace_back(name, value);
  }
  return env;
}

std::string resolve_sops_path(const SecretsRegistry& registry) { return resolve_tool_path("sops", registry.tools.sops); }

std::string resolve_terraform_path(const SecretsRegistry& registry) {
  return resolve_tool_path("terraform", registry.tools.terraform);
}

}  // namespace calderix::secrets
