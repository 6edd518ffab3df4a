/*
 * Finds each tool, runs it once for its version and turns the expected failures into text in the
 * status instead of an exception. The path is filled in as soon as it is found, so a later error
 * still shows which executable was tried. Saving paths uses the same lookup, but there a failure
 * reaches the caller.
 */
#include "secrets/tool_status.hpp"

#include "core/errors.hpp"
#include "core/process/executable_lookup.hpp"
#include "core/process/tool_runner.hpp"
#include "core/text/utf8.hpp"
#include "core/text/white_space.hpp"
#include "secrets/secrets_texts.hpp"
#include "secrets/tool_environment.hpp"
#include "secrets/workspace_registry.hpp"

namespace calderix::secrets {

Task<ToolStatus> probe_tool_version(std::string tool, std::vector<std::string> args, std::optional<std::string> configured,
                                    std::chrono::steady_clock::duration timeout) {
  ToolStatus status;
  std::string path;
  try {
    path = resolve_tool_path(tool, configured);
  } catch (const UserError& e) {
    status.error = e.what();
    co_return status;
  }
  // The status gets repaired text because it is for display; the run below keeps the path as
  // found.
  status.path = repair_utf8(path);
  ToolInvocation run;
  run.program = path;
  run.arguments = std::move(args);
  run.environment = tool_environment(path, std::nullopt, tool == "terraform");
  run.timeout = timeout;
  run.output_cap = 1u << 20;
  std::optional<ToolOutput> out;
  try {
    out = co_await run_tool(std::move(run));
  } catch (const ToolError& e) {
    status.error = e.what();  // could not start, timed out or failed to run
    co_return status;
  }
  // The exit status is not consulted here; it serves only to word the error.
  if (!is_valid_utf8(out->out) || trim_whitespace(out->out).empty()) {
    status.error = tool_version_failed_text(tool_name(path), out->exit_code, out->signal, out->err);
    co_return status;
  }
  std::string_view line = out->out;
  // Without a newline, find gives npos and the whole output is kept. "tool 1.2\r\nmore" becomes
  // "tool 1.2" once the carriage return is dropped.
  line = line.substr(0, line.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  status.version = truncate_chars(trim_whitespace(line), 80);
  co_return status;
}

Task<ToolsStatus> secrets_tool_status() {
  SecretsRegistry registry = load_workspace();
  ToolsStatus status;
  std::vector<std::string> sops_args{std::string("--version"), std::string("--disable-version-check")};
  std::vector<std::string> terraform_args{std::string("version")};
  std::string sops = "sops", terraform = "terraform";
  // The probes run one after the other, so with both tools hanging the answer takes up to two
  // timeouts.
  status.sops = co_await probe_tool_version(sops, std::move(sops_args), registry.tools.sops);
  status.terraform = co_await probe_tool_version(terraform, std::move(terraform_args), registry.tools.terraform);
  co_return status;
}

SecretsRegistry secrets_set_tool_paths(const ToolPaths& paths) {
  // Called for its exception alone; the resolved path is dropped and the text as given is stored.
  // Both checks come before the store, so one bad path leaves both settings as they were.
  if (paths.sops && !trim_whitespace(*paths.sops).empty()) resolve_tool_path("sops", paths.sops);
  if (paths.terraform && !trim_whitespace(*paths.terraform).empty()) resolve_tool_path("terraform", paths.terraform);
  return store_tool_paths(paths);
}

}  // namespace calderix::secrets
