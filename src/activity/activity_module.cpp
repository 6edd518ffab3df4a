// The activity folder's one entry: its states and commands, installed at start by src/app/modules.cpp.
#include "activity/activity_commands.hpp"
#include "dispatch/module.hpp"

namespace calderix::activity {

void register_module(dispatch::Module& module) {
  module.add("log_activity_entry", &log_activity_entry);
  module.add("query_activity_log", &query_activity_log);
  module.add("export_activity_log", &export_activity_log);
  module.add("clear_activity_log", &clear_activity_log);
}

}  // namespace calderix::activity
