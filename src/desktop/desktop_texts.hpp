// The sentences of the desktop commands (login item, updater) that reach the pages.
#pragma once

#include <string_view>

namespace calderix::desktop::texts {

extern const std::string_view kNoAutostartFolder;
extern const std::string_view kLoginItemComment;

// The updater's refusals and failures; the pages turn each into the user's sentence.
extern const std::string_view kUpdatedByPackageManager;
extern const std::string_view kInstalledFromPackageFile;
extern const std::string_view kNoUpdateChannel;
extern const std::string_view kCannotReplaceOwnFiles;
extern const std::string_view kNoBuildForPlatform;  // one {} for the platform key

// "Show in file manager" when no program opened the folder: the opener's reason, the folder.
extern const std::string_view kDataFolderNotShown;

}  // namespace calderix::desktop::texts
