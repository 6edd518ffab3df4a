// A throw-away home folder for one test: HOME and XDG_CONFIG_HOME point into a fresh temporary
// folder while the object lives, so the data folder and the application log land there.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace calderix::testing {

class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path home() const { return root_ / "home"; }
  std::filesystem::path config() const { return root_ / "home/.config"; }
  // The application data folder and the application log inside it.
  std::filesystem::path data() const;
  std::filesystem::path log_file() const { return data() / "logs/calderix.log"; }
  // The log's text ("" when there is none).
  std::string log_text() const;

 private:
  std::filesystem::path root_;
  std::optional<std::string> old_home_, old_xdg_;
};

}  // namespace calderix::testing
