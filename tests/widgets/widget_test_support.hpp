// Small pieces the widget tests share: a throw-away folder, file writing and the golden
// snapshot files that the desktop program's tests write.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "widgets/core/snapshot_store.hpp"

namespace calderix::widgets::testing {

class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "calderix-widgets-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  SnapshotStore store() const { return SnapshotStore{path_}; }

  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path_ / name, std::ios::binary | std::ios::trunc) << bytes;
  }

 private:
  std::filesystem::path path_;
};

inline std::filesystem::path source_dir() {
  const char* dir = std::getenv("CALDERIX_SOURCE_DIR");
  return dir ? std::filesystem::path(dir) : std::filesystem::path(CALDERIX_WIDGETS_SOURCE_DIR);
}

inline std::string fixture(const std::string& name) {
  std::ifstream in(source_dir() / "tests/fixtures/widgets" / name, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The golden files end with a newline for reading; the program writes none.
  while (!bytes.empty() && bytes.back() == '\n') bytes.pop_back();
  return bytes;
}

}  // namespace calderix::widgets::testing
