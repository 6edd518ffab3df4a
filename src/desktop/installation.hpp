// How the running program was put on this computer, read from where its file lives:
//   Build     run from a build folder (or any place that is not an installed layout)
//   Installed <prefix>/bin/<program> with <prefix>/share/applications/<app id>.desktop beside
//             it: `cmake --install` into a prefix, or a package
//   Package   installed, and dpkg's file list of the package "calderix" names the program file:
//             the package manager updates it
// The login item works for Installed and Package; the updater leaves a Package to the package
// manager.
#pragma once

#include <filesystem>
#include <string_view>

namespace calderix::desktop {

enum class InstallKind { Build, Installed, Package };

struct InstallPlaces {
  std::filesystem::path executable;  // the running program's file
  std::filesystem::path dpkg_info;   // dpkg's folder of file lists (<admin dir>/info)
};

// /proc/self/exe and $DPKG_ADMINDIR/info (else /var/lib/dpkg/info), as dpkg itself reads them.
InstallPlaces default_install_places();

// calderix-headless is never Installed: it is a tool for tests and developers.
InstallKind install_kind(const InstallPlaces& places, std::string_view app_id);

}  // namespace calderix::desktop
