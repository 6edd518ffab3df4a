// Throw-away folders for tests: TempDir is a fresh temporary folder removed with the object;
// TempHome points HOME into one and clears the XDG base-folder variables while the object lives,
// so the data folder and the application log land there. read_file answers a file's bytes ("" when unreadable).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace calderix::testing {

class TempDir {
 public:
  // prefix names the folder (/tmp/<prefix>XXXXXX) so a leftover is easy to trace.
  explicit TempDir(const std::string& prefix = "calderix-test-");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& file);

class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::filesystem::path& root() const { return dir_.path(); }
  std::filesystem::path home() const { return dir_ / "home"; }
  std::filesystem::path config() const { return dir_ / "home/.config"; }
  // The application data folder, and the application log in the state folder.
  std::filesystem::path data() const;
  std::filesystem::path log_file() const;
  // The log's text ("" when there is none).
  std::string log_text() const;

 private:
  TempDir dir_{"calderix-home."};
  std::optional<std::string> old_home_;
  std::optional<std::string> old_xdg_[3];
};

}  // namespace calderix::testing
