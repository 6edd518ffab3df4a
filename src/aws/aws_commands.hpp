// The AWS access commands of the pages.
#pragma once

#include <string>
#include <vector>

#include "dispatch/no_args.hpp"

namespace calderix::dispatch {
class CommandContext;
}

namespace calderix::aws {

// The profile names of the AWS configuration and shared credentials files, sorted, each once.
std::vector<std::string> list_aws_profiles(const dispatch::NoArgs&, dispatch::CommandContext& ctx);


}  // namespace calderix::aws
