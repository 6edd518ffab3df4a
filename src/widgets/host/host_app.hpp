// The GTK program: one small undecorated window per widget from instances.json, the gallery,
// the menus, the timelines and the lock state.
#pragma once

#include "widgets/cli/command_line.hpp"

namespace calderix::widgets::host {

int run_host(int argc, char** argv, const cli::HostOptions& options);

}  // namespace calderix::widgets::host
