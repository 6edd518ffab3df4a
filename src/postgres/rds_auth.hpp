// Database passwords through the AWS command-line interface: `aws rds generate-db-auth-token`
// run as a child in a process group of its own (the whole group is killed when the run ends,
// abandoned or not), its standard output collected under a size cap and a time limit. Every
// failure is one sentence; the CLI's own standard error is not read.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/process/executable_lookup.hpp"
#include "core/runtime.hpp"

namespace calderix::postgres {

struct AwsCliLimits {
  std::chrono::steady_clock::duration run = std::chrono::seconds(30);
  std::size_t output_cap = 262144;
};

// The absolute path of `aws` (absolute PATH folders, then the usual install places), or
// "AWS CLI was not found; add aws to the desktop app PATH".
std::variant<std::string, std::string> find_aws_cli(const LookupEnvironment& env = LookupEnvironment::current());

// Runs aws --profile P --region R --no-cli-pager ARGS... with AWS_PAGER empty: its standard
// output, or the sentence for the user.
struct CliRun {
  std::optional<std::string> output;
  std::string sentence;  // when there is no output
};
Task<CliRun> run_aws_cli(std::vector<std::string> arguments, std::string profile, std::string region,
                         AwsCliLimits limits = {}, LookupEnvironment env = LookupEnvironment::current());

}  // namespace calderix::postgres
