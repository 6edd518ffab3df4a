#include "secrets/workspace_registry.hpp"

#include <cerrno>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "core/codec/codec.hpp"
#include "core/errors.hpp"
#include "core/files/atomic_file.hpp"
#include "core/files/data_folders.hpp"
#include "core/text/utf8.hpp"
#include "core/text/white_space.hpp"
#include "secrets/managed_file_lookup.hpp"

namespace calderix::secrets {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kFileName = "secrets-workspace.json";

// The lock of every registry operation. A holder that failed with anything but a sentence for
// the user (a fault in the middle of its work) leaves it broken for the rest of the run.
struct RegistryLock {
  std::mutex mutex;
  bool broken = false;
};

RegistryLock& registry_lock() {
  static RegistryLock lock;
  return lock;
}

template <class F>
auto locked(F&& body) {
  RegistryLock& lock = registry_lock();
  std::lock_guard guard(lock.mutex);
  if (lock.broken) throw UserError("Registry is busy.");
  try {
    return body();
  } catch (const UserError&) {
    throw;
  } catch (...) {
    lock.broken = true;
    throw;
  }
}

SecretsRegistry empty_registry() {
  SecretsRegistry registry;
  registry.version = 1;
  return registry;
}

// The registry file's bytes. Any failure to read them (a folder in its place, an I/O error:
// the stream library throws for those) is the user's sentence, never a fault of the lock holder.
std::optional<std::string> read_registry_bytes(const fs::path& path) {
  std::error_code ec;
  const auto status = fs::status(path, ec);
  if (status.type() == fs::file_type::not_found) return std::nullopt;
  if (ec || status.type() != fs::file_type::regular) throw UserError("Could not read the secrets workspace registry.");
  try {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw UserError("Could not read the secrets workspace registry.");
    std::string text(std::istreambuf_iterator<char>(in), {});
    if (in.bad()) throw UserError("Could not read the secrets workspace registry.");
    return text;
  } catch (const UserError&) {
    throw;
  } catch (const std::exception&) {
    throw UserError("Could not read the secrets workspace registry.");
  }
}

SecretsRegistry read_workspace_file(const fs::path& path) {
  std::optional<std::string> bytes = read_registry_bytes(path);
  if (!bytes) return empty_registry();
  const std::string& text = *bytes;
  if (!is_valid_utf8(text)) throw UserError("Could not read the secrets workspace registry.");
  try {
    return codec::read_text<SecretsRegistry>(text);
  } catch (const codec::Refusal&) {
    throw UserError(fmt::format("{} is unreadable; fix or move it before continuing.", path.string()));
  }
}

void write_workspace_file(const fs::path& path, const SecretsRegistry& registry) {
  std::string text;
  try {
    text = registry_file_text(registry);
  } catch (const std::exception&) {
    throw UserError("Could not encode the registry.");
  }
  replace_file_atomically(path, text, ReplaceMode{0600, false});
}

SecretsRegistry edit(const std::function<void(SecretsRegistry&)>& change) {
  fs::path path = workspace_file_path();
  return locked([&] {
    SecretsRegistry registry = read_workspace_file(path);
    change(registry);
    registry.version = 1;
    write_workspace_file(path, registry);
    return registry;
  });
}

}  // namespace

fs::path workspace_file_path() {
  try {
    fs::path dir = app_data_dir();
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) throw UserError("App data directory is unavailable.");
    return dir / kFileName;
  } catch (const NoDataFolderError&) {
    throw UserError("App data directory is unavailable.");
  }
}

SecretsRegistry load_workspace() {
  fs::path path = workspace_file_path();
  return locked([&] { return read_workspace_file(path); });
}

SecretsRegistry add_managed_file(const ManagedFile& file) {
  return edit([&](SecretsRegistry& r) { r.files.push_back(file); });
}

SecretsRegistry save_managed_file(ManagedFile file) {
  return edit([&](SecretsRegistry& r) {
    for (auto& stored : r.files) {
      if (stored.id != file.id) continue;
      file.last_deploy = stored.s3_uri == file.s3_uri ? stored.last_deploy : std::nullopt;
      stored = std::move(file);
      return;
    }
    throw UserError("That managed file no longer exists.");
  });
}

SecretsRegistry remove_managed_file(std::string_view id) {
  return edit([&](SecretsRegistry& r) { std::erase_if(r.files, [&](const ManagedFile& f) { return f.id == id; }); });
}

SecretsRegistry store_tool_paths(const ToolPaths& paths) {
  auto keep = [](const std::optional<std::string>& p) -> std::optional<std::string> {
    if (!p || trim_whitespace(*p).empty()) return std::nullopt;
    return p;
  };
  return edit([&](SecretsRegistry& r) { r.tools = ToolPaths{keep(paths.sops), keep(paths.terraform)}; });
}

SecretsRegistry record_last_deploy(std::string_view id, const LastDeploy& deploy) {
  return edit([&](SecretsRegistry& r) {
    for (auto& stored : r.files) {
      if (stored.id == id) {
        stored.last_deploy = deploy;
        return;
      }
    }
  });
}

const ManagedFile& find_managed_file(const SecretsRegistry& registry, std::string_view id) {
  return managed_file_with_id(registry.files, id);
}

std::string registry_compact_text(const SecretsRegistry& registry) { return codec::to_compact(codec::write(registry)); }
std::string registry_file_text(const SecretsRegistry& registry) { return codec::to_indented(codec::write(registry)); }

}  // namespace calderix::secrets
