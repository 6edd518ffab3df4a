// The AWS access commands of the pages.
#pragma once

#include "dispatch/command_registry.hpp"

namespace calderix {

// list_aws_profiles.
void register_aws_commands(CommandRegistry& registry);

}  // namespace calderix
