// The one place where every subsystem's command arms are registered at start.
#include "activity/activity_commands.hpp"
#include "desktop/app_commands.hpp"
#include "desktop/app_links.hpp"
#include "aws/aws_commands.hpp"
#include "dispatch/command_registry.hpp"
#include "ec2/ec2_commands.hpp"
#include "desktop/desktop_commands.hpp"
#include "desktop/menu_bar.hpp"

namespace calderix {

void register_all_commands(CommandRegistry& registry) {
  register_link_commands(registry);
  register_app_commands(registry);
  register_activity_commands(registry);
  register_menu_bar_commands(registry);
  register_desktop_commands(registry);
  ec2::register_ec2_commands(registry);
  register_aws_commands(registry);
}

}  // namespace calderix
