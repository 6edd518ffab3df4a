#include "support/temp_home.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/files/data_folders.hpp"

namespace calderix::testing {

namespace {
std::optional<std::string> get(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::optional<std::string>(v) : std::nullopt;
}
void put(const char* name, const std::optional<std::string>& v) {
  if (v) ::setenv(name, v->c_str(), 1);
  else ::unsetenv(name);
}
}  // namespace

TempDir::TempDir(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

namespace {
constexpr const char* kXdgVariables[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"};
}  // namespace

TempHome::TempHome() : old_home_(get("HOME")) {
  std::filesystem::create_directories(config());
  ::setenv("HOME", home().c_str(), 1);
  for (std::size_t i = 0; i < std::size(kXdgVariables); ++i) {
    old_xdg_[i] = get(kXdgVariables[i]);
    ::unsetenv(kXdgVariables[i]);
  }
}

TempHome::~TempHome() {
  put("HOME", old_home_);
  for (std::size_t i = 0; i < std::size(kXdgVariables); ++i) put(kXdgVariables[i], old_xdg_[i]);
}

std::filesystem::path TempHome::data() const { return config() / std::string(kBundleId); }

std::filesystem::path TempHome::log_file() const {
  return home() / ".local/state" / std::string(kBundleId) / "logs/calderix.log";
}

std::string TempHome::log_text() const { return read_file(log_file()); }

}  // namespace calderix::testing
