#include "aws/aws_commands.hpp"

#include "aws/profile_names.hpp"

namespace calderix {

void register_aws_commands(CommandRegistry& registry) {
  registry.register_sync("list_aws_profiles", [](CommandContext&) { return aws::list_aws_profiles(); });
}

}  // namespace calderix
