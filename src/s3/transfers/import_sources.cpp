/*
 * Keeps a map from generated identifiers to local paths in one JSON file that is loaded and saved
 * whole. Remembering and forgetting each load the map, change it in memory and save it, while a
 * lookup only loads it. These three hold the process-wide mutex for the whole sequence; the load
 * and save functions do not take it, so code that pairs them directly has to exclude other writers
 * itself.
 */
#include "s3/transfers/import_sources.hpp"

#include <openssl/rand.h>

#include <fmt/format.h>

#include <fstream>
#include <mutex>
#include <sstream>

#include "core/errors.hpp"
#include "core/files/atomic_file.hpp"
#include "core/files/data_folders.hpp"
#include "core/json/json_reader.hpp"
#include "core/text/hex.hpp"
#include "core/text/utf8.hpp"

namespace calderix::s3 {

namespace {

// Not recursive: the callers hold it across load and save, so taking it inside either of those
// would deadlock them.
std::mutex& store_lock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

std::filesystem::path import_sources_path() { return app_data_dir() / "import_sources.json"; }

ImportSources load_import_sources(const std::filesystem::path& store) {
  ImportSources sources;
  std::ifstream in(store, std::ios::binary);
  if (!in) return sources;
  std::stringstream text;
  text << in.rdbuf();
  if (in.bad()) return sources;
  try {
    const Json doc = json::parse(text.str());
    if (!doc.is_object()) return {};
    for (const auto& [id, path] : doc.items()) {
      // One value that is not a string voids the whole map, including entries already copied,
      // hence a fresh map instead of sources.
      if (!path.is_string()) return {};
      sources[id] = path.get<std::string>();
    }
  } catch (const std::exception&) {
    return {};
  }
  return sources;
}

void save_import_sources(const std::filesystem::path& store, const ImportSources& sources) {
  Json doc = Json::object();
  for (const auto& [id, path] : sources) {
    // Every entry is checked before the file is touched, so a bad one leaves the stored map as it
    // was.
    if (!is_valid_utf8(path) || !is_valid_utf8(id)) throw UserError("path contains invalid UTF-8 characters");
    doc[id] = path;
  }
  try {
    replace_file_atomically(store, doc.dump(), {.default_mode = 0600});
  } catch (const UserError& e) {
    throw UserError(fmt::format("Could not remember the file: {}", e.what()));
  }
}

std::string new_source_id() {
  unsigned char b[16];
  if (RAND_bytes(b, sizeof b) != 1) throw UserError("Could not remember the file: no random bytes");
  // The high half of byte 6 becomes the version, 4, and the top two bits of byte 8 the variant,
  // binary 10: a random 0xF7 turns into 0x47 in byte 6 and into 0xB7 in byte 8.
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  const std::string h = hex_lower(std::string_view(reinterpret_cast<const char*>(b), sizeof b));
  return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" + h.substr(20);
}

std::string remember_import_source(const std::filesystem::path& store, const std::string& path) {
  std::lock_guard guard(store_lock());
  ImportSources sources = load_import_sources(store);
  std::string id = new_source_id();
  // No search for an existing entry: remembering the same path twice gives two identifiers, each
  // forgotten separately.
  sources[id] = path;
  save_import_sources(store, sources);
  return id;
}

std::optional<std::string> lookup_import_source(const std::filesystem::path& store, const std::string& id) {
  std::lock_guard guard(store_lock());
  const ImportSources sources = load_import_sources(store);
  auto found = sources.find(id);
  if (found == sources.end()) return std::nullopt;
  return found->second;
}

void forget_import_source(const std::filesystem::path& store, const std::string& id) {
  std::lock_guard guard(store_lock());
  ImportSources sources = load_import_sources(store);
  if (sources.erase(id) == 0) return;
  save_import_sources(store, sources);
}

}  // namespace calderix::s3
