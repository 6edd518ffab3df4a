// "Start at login": an XDG autostart entry, $XDG_CONFIG_HOME/autostart/calderix-widgets.desktop,
// that starts this program with the user's session.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace calderix::widgets {

std::optional<std::filesystem::path> autostart_file();

// The entry's text (core/files/desktop_entry.hpp): its Exec line starts exactly `program`.
std::string autostart_entry(std::string_view program);

bool autostart_enabled();
// Writes or removes the entry; false when that failed.
bool set_autostart(bool enabled, std::string_view program);

}  // namespace calderix::widgets
