// The allow list of the main window: the program commands and the shell plugin commands
// ("plugin:<plugin>|<command>") that the pages may call. Generated from commands.table.
#pragma once

#include <span>
#include <string_view>

namespace calderix::context {

// True when a page of the main window may call the command. Exact match.
bool is_allowed(std::string_view name);

// Every allowed name, sorted by bytes.
std::span<const std::string_view> allowed_commands();

// The allowed plugin commands, in table order.
std::span<const std::string_view> allowed_plugin_commands();

}  // namespace calderix::context
