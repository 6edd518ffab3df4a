#include "aws/aws_commands.hpp"

#include "aws/profile_names.hpp"

namespace calderix::aws {

std::vector<std::string> list_aws_profiles(const dispatch::NoArgs&, dispatch::CommandContext&) {
  return read_aws_profile_names();
}

}  // namespace calderix::aws
