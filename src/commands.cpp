// The one place where every subsystem's command arms are registered at start.
#include "activity/activity_commands.hpp"
#include "app_commands.hpp"
#include "command_registry.hpp"

namespace calderix {

void register_all_commands(CommandRegistry& registry) {
  register_app_commands(registry);
  register_activity_commands(registry);
}

}  // namespace calderix
