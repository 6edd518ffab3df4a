/*
 * Finds the aws executable, runs it as a child process and turns the outcome into either its
 * output or one sentence. A missing executable has its own sentence; a tool error, a nonzero exit
 * and truncated output share another.
 */
#include "postgres/rds_auth.hpp"

#include "core/process/tool_runner.hpp"
#include "postgres/postgres_texts.hpp"

namespace calderix::postgres {

// Both alternatives are strings, so only the index tells them apart: 0 is the path, 1 the
// sentence.
std::variant<std::string, std::string> find_aws_cli(const LookupEnvironment& env) {
  if (auto path = find_executable("aws", env)) return std::variant<std::string, std::string>(std::in_place_index<0>, *path);
  return std::variant<std::string, std::string>(std::in_place_index<1>, texts::kAwsCliNotFound);
}

Task<CliRun> run_aws_cli(std::vector<std::string> arguments, std::string profile, std::string region,
                         AwsCliLimits limits, LookupEnvironment env) {
  auto found = find_aws_cli(env);
  if (found.index() == 1) co_return CliRun{std::nullopt, std::get<1>(found)};
  std::string failed = texts::aws_auth_failed(profile, region);
  ToolInvocation invocation;
  invocation.program = std::get<0>(found);
  invocation.arguments = {"--profile", profile, "--region", region, "--no-cli-pager"};
  invocation.arguments.insert(invocation.arguments.end(), arguments.begin(), arguments.end());
  // The inherited AWS_PAGER is dropped before the empty one is added, so the list holds the name
  // once.
  for (auto& [name, value] : inherited_environment()) {
    if (name != "AWS_PAGER") invocation.environment.emplace_back(name, value);
  }
  invocation.environment.emplace_back("AWS_PAGER", "");
  invocation.timeout = limits.run;
  invocation.output_cap = limits.output_cap;
  try {
    auto output = co_await run_tool(std::move(invocation));
    // CliRun cannot mark output as cut short, so truncation fails the run even at exit code 0.
    if (output.out_truncated || output.exit_code != 0) co_return CliRun{std::nullopt, failed};
    co_return CliRun{std::move(output.out), {}};
  } catch (const ToolError&) {
    co_return CliRun{std::nullopt, failed};
  }
}

}  // namespace calderix::postgres
