// A folder for this user's short-lived private files, such as plans that hold secrets in clear:
// $XDG_RUNTIME_DIR/<bundle id> when the session has a runtime folder (memory-backed and removed
// at logout), else <$XDG_CACHE_HOME, or ~/.cache>/<bundle id>/tmp. Never the shared /tmp.
//
// The folder is created with mode 0700 and refused unless it is a real folder (not a link)
// owned by this user that no one else may enter, so a folder prepared by another user is
// never used.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace calderix {

// The folder, created when missing; none when there is no home or it cannot be trusted.
std::optional<std::filesystem::path> private_temp_dir();

// A new folder "<prefix><pid>-XXXXXX" inside private_temp_dir(), mode 0700; none on failure.
std::optional<std::filesystem::path> make_private_temp_folder(std::string_view prefix);

// Removes the folders "<prefix><pid>-…" of private_temp_dir() whose process is gone, and this
// process's own when `include_own`: what a crashed or finished run left behind.
void sweep_private_temp_folders(std::string_view prefix, bool include_own);

}  // namespace calderix
