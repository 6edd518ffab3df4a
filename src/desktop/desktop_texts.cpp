/*
 * Holds the sentences of the login item, the updater and the data-folder command in one place,
 * some of them fmt patterns filled in by position.
 */
#include "desktop/desktop_texts.hpp"

namespace calderix::desktop::texts {

const std::string_view kNoAutostartFolder = "There is no configuration folder for autostart entries.";
const std::string_view kLoginItemComment = "Opens Calderix when you log in";

const std::string_view kUpdatedByPackageManager = "Calderix is updated by your package manager.";
const std::string_view kInstalledFromPackageFile =
    "Installed from a package file: install a newer calderix package to update.";
const std::string_view kNoUpdateChannel = "This build has no update channel.";
const std::string_view kCannotReplaceOwnFiles =
    "This copy of Calderix cannot replace its own files. Install the update through the package manager "
    "that installed it.";
const std::string_view kNoBuildForPlatform = "The release has no build for {}.";

// The caller passes the reason first, then the folder. The pattern is read at run time, so an
// extra {} throws there instead of failing the build.
const std::string_view kDataFolderNotShown = "Could not open the data folder ({}). It is {}.";

}  // namespace calderix::desktop::texts
