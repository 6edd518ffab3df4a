// The user's base folders, and the making of private folders inside them.
//
// The base folders by the XDG base-directory rule, looked up in this one place: a
// variable counts only when it holds an absolute path (a relative one is ignored, as the rule
// says), else the folder under $HOME; none when neither names one. Every call reads the
// environment again. GLib's g_get_user_*_dir keep the first answer for the life of the
// process and take relative values as they are, so they are not used here.
#pragma once

#include <filesystem>
#include <optional>
#include <system_error>

namespace calderix {

enum class XdgFolder {
  Config,   // $XDG_CONFIG_HOME, else ~/.config
  Data,     // $XDG_DATA_HOME, else ~/.local/share
  State,    // $XDG_STATE_HOME, else ~/.local/state
  Cache,    // $XDG_CACHE_HOME, else ~/.cache
  Runtime,  // $XDG_RUNTIME_DIR; no fallback
};

// $HOME when it is an absolute path.
std::optional<std::filesystem::path> home_folder();

std::optional<std::filesystem::path> xdg_folder(XdgFolder which);

// Creates `dir` and every missing folder above it with mode 0700, whatever the umask (the base
// folders ~/.config, ~/.local/state and the like too, as the base-directory rule asks; folders
// that exist keep their mode). The error of the first folder that could not be made.
std::error_code make_missing_folders(const std::filesystem::path& dir);

// Creates `dir` as make_missing_folders does; an existing folder of ours that others may enter
// is closed to them again. The error when the folder is not there afterwards.
std::error_code make_private_folder(const std::filesystem::path& dir);

// Makes `dir` as make_private_folder does, then closes what lies below it to others: each
// folder of ours there is set to 0700 and each file to 0600 (links are not followed). For a
// folder handed to a library that writes into it with modes of its own (the web view's data
// and caches); what an earlier run left open is closed before the library starts again.
std::error_code make_private_tree(const std::filesystem::path& dir);

}  // namespace calderix
