// How the running program was put on this computer, read from where its file lives:
//   Build     run from a build folder (or any place that is not an installed layout)
//   Installed <prefix>/bin/<program> with <prefix>/share/applications/<app id>.desktop beside
//             it: `cmake --install` into a prefix, or a package
//   Package   installed, and dpkg's file list of the package "calderix" names the program file
// The login item works for Installed and Package; the updater leaves a Package to the package
// manager, which updates it only where an apt source offers the package (apt_source_offers); a
// package installed from a file is updated by installing a newer file.
#pragma once

#include <filesystem>
#include <string_view>

namespace calderix::desktop {

enum class InstallKind { Build, Installed, Package };

struct InstallPlaces {
  std::filesystem::path executable;  // the running program's file
  std::filesystem::path dpkg_info;   // dpkg's folder of file lists (<admin dir>/info)
  std::filesystem::path apt_cache;   // apt's apt-cache program; empty: there is none
};

// The running program's file, as /proc/self/exe named it the first time this was asked (the
// desktop module asks at start). An upgrade that replaces the file makes /proc/self/exe read
// "<path> (deleted)"; the path the program was started from is where the new file now is, so
// that suffix never reaches a caller. Empty when the link cannot be read.
const std::filesystem::path& running_executable();

// running_executable(), $DPKG_ADMINDIR/info (else /var/lib/dpkg/info), as dpkg itself reads
// them, and apt-cache from the PATH.
InstallPlaces default_install_places();

// calderix-headless is never Installed: it is a tool for tests and developers.
InstallKind install_kind(const InstallPlaces& places, std::string_view app_id);

// Whether `apt-cache policy calderix`'s answer names an apt source of the package besides dpkg's
// own status file (which lists every installed package, also one installed from a file).
bool policy_names_apt_source(std::string_view policy_output);

// Runs `apt-cache policy calderix` (places.apt_cache) and reads its answer as above; false when
// apt-cache is missing or fails.
bool apt_source_offers(const InstallPlaces& places);

}  // namespace calderix::desktop
