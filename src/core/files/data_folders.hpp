// Where the program keeps its local files: the application data folder
// ($XDG_CONFIG_HOME/<bundle id>, mode 0700), the logs folder under $XDG_STATE_HOME, and the folders in which the
// product kept its files under its former name, from which data files are moved in once.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "core/errors.hpp"
#include "core/app_identity.hpp"

namespace calderix {

// The application's bundle identifier; it names the data folder.
inline constexpr std::string_view kBundleId = kAppId;

// There is no configuration folder (neither XDG_CONFIG_HOME nor HOME names one).
class NoDataFolderError : public UserError {
 public:
  NoDataFolderError();
};

// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute path, else
// $HOME/.config. Throws NoDataFolderError when neither is set.
std::filesystem::path config_home();

// The application data folder, created (mode 0700, missing parents too; an existing one of
// ours open to others is set back to 0700) on every call; a
// failure to create it is not reported here: whoever opens a file there fails later.
// Throws NoDataFolderError when there is no configuration folder.
std::filesystem::path app_data_dir();

// The folder of the application log, <$XDG_STATE_HOME or ~/.local/state>/<bundle id>/logs,
// created the same way. A log that an earlier version kept in the data folder's logs folder is
// moved in while the new folder has none; when that move fails, the old folder is answered.
// Throws NoDataFolderError when there is no state folder.
std::filesystem::path app_logs_dir();

// Where this user's short-lived private files go (see core/files/private_temp.hpp):
// $XDG_RUNTIME_DIR/<bundle id>, else <$XDG_CACHE_HOME or ~/.cache>/<bundle id>/tmp. Looks at
// nothing on disk; none when no such folder can be named.
std::optional<std::filesystem::path> private_temp_location();

// At start: removes the temporary files that saves cut short left, those last changed a minute
// or more before now, in every folder the program saves into: its folders under the
// configuration, data and state base folders (the data folder, the widgets folder, the logs
// folder) and the folders directly inside them. Never throws.
void remove_stale_temp_files_at_start();

// The web view's two folders, made private with make_private_tree before they are handed over:
// <data folder>/webview (local storage and the like) and <cache folder>/<bundle id>/webview.
// Either is empty when it cannot be named (WebKit then keeps its default place).
struct WebViewFolders {
  std::filesystem::path data;
  std::filesystem::path cache;
};
WebViewFolders web_view_folders();

// Folders that may hold data files of the former product, in the order they are searched.
// Looks at nothing on disk.
std::vector<std::filesystem::path> legacy_data_dirs();

// The former product's project folder (zero or one path); holds its credential store.
std::vector<std::filesystem::path> legacy_project_dir();

// The path at which the data file `name` is to be used. When the data folder has no such
// file yet and a candidate folder holds one, it is moved in (with its "-wal" and "-shm"
// companions). When the move fails, the file stays where it is, a warning is logged, and the
// old path is returned. Throws NoDataFolderError only when there is no data folder at all.
std::filesystem::path migrate_legacy_file(std::string_view name,
                                          const std::vector<std::filesystem::path>& candidates);

}  // namespace calderix
