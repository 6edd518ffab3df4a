#include "tunnels/tunnels_file.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>

#include "core/codec/codec.hpp"
#include "core/files/atomic_file.hpp"

namespace calderix::tunnels {

std::string tunnels_file_text(const Store& store) { return codec::to_indented(codec::write(store)); }

Store read_tunnels_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Store{};
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return Store{};
  Store store;
  try {
    store = codec::read_text<Store>(text.str());
  } catch (const codec::Refusal&) {
    std::filesystem::path aside = path;
    aside.replace_extension(".json.bad");
    std::error_code ignored;
    std::filesystem::rename(path, aside, ignored);
    return Store{};
  }
  store.max_sessions = std::clamp<std::uint64_t>(store.max_sessions, 1, kMostMaxSessions);
  return store;
}

std::optional<std::string> save_tunnels_file(const std::filesystem::path& path, const Store& store) {
  std::string text;
  try {
    text = tunnels_file_text(store);
  } catch (const std::exception&) {
    return "Could not save the tunnels.";
  }
  try {
    replace_file_atomically(path, text, ReplaceMode{.default_mode = 0600, .force = true});
  } catch (const DiskFullError&) {
    return "Could not save the tunnels to this computer's app data folder: the disk is full.";
  } catch (const std::exception&) {
    return "Could not save the tunnels to this computer's app data folder.";
  }
  return std::nullopt;
}

}  // namespace calderix::tunnels
