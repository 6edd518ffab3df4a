// The aws folder's one entry: its states and commands, installed at start by src/app/modules.cpp.
#include "aws/aws_commands.hpp"
#include "aws/loaders.hpp"
#include "aws/network_log/network_log_commands.hpp"
#include "dispatch/module.hpp"

namespace calderix::aws {

void register_module(dispatch::Module& module) {
  module.emplace_state<AwsProfileClientState>();
  module.add("list_aws_profiles", &list_aws_profiles);
  register_network_log_commands(module);
}

}  // namespace calderix::aws
