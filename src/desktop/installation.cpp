#include "desktop/installation.hpp"

#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>

namespace calderix::desktop {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPackageName = "calderix";

bool list_names(const fs::path& list, const fs::path& file) {
  std::ifstream in(list);
  std::string line;
  while (std::getline(in, line)) {
    if (line == file.native()) return true;
  }
  return false;
}

// "calderix.list", or "calderix:<arch>.list" for a package of one architecture among several.
bool packaged_file(const fs::path& info, const fs::path& file) {
  std::error_code ec;
  if (list_names(info / (std::string(kPackageName) + ".list"), file)) return true;
  for (fs::directory_iterator it(info, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with(std::string(kPackageName) + ":") && name.ends_with(".list") && list_names(it->path(), file))
      return true;
  }
  return false;
}

}  // namespace

InstallPlaces default_install_places() {
  InstallPlaces places;
  std::error_code ec;
  auto exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) places.executable = exe;
  const char* admin = std::getenv("DPKG_ADMINDIR");
  places.dpkg_info = fs::path(admin && *admin == '/' ? admin : "/var/lib/dpkg") / "info";
  return places;
}

InstallKind install_kind(const InstallPlaces& places, std::string_view app_id) {
  const fs::path& exe = places.executable;
  if (exe.empty() || exe.filename() == "calderix-headless") return InstallKind::Build;
  const fs::path bin = exe.parent_path();
  if (bin.filename() != "bin") return InstallKind::Build;
  std::error_code ec;
  const fs::path entry = bin.parent_path() / "share" / "applications" / (std::string(app_id) + ".desktop");
  if (!fs::is_regular_file(entry, ec)) return InstallKind::Build;
  return packaged_file(places.dpkg_info, exe) ? InstallKind::Package : InstallKind::Installed;
}

}  // namespace calderix::desktop
