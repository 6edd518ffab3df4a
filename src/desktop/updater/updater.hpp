// The program's self-update: reads the release description at the update endpoint, downloads
// the new program, checks its minisign (Ed25519) signature with the configured public key
// before anything is replaced, swaps the program file atomically and starts it again.
// These are the operations behind the pages' "plugin:updater|..." calls. Every call here
// blocks on the network: run it off the main thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.hpp"

namespace calderix::desktop {

// A failed update step; what() is the text the pages turn into the user's sentence.
class UpdateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr std::string_view kBadSignatureText = "The update failed its signature check and was not installed.";
inline constexpr std::string_view kInvalidReleaseText = "Could not fetch a valid release JSON from the remote";

// Where updates come from: the update server (a build with a signing key), the package manager
// (installed by dpkg from a package an apt source offers), a newer package file (installed by
// dpkg from a file no apt source offers), or nowhere (a build without a signing key).
enum class UpdateChannel { Server, PackageManager, PackageFile, None };

// "server", "packageManager", "packageFile" or "none", as the pages read it.
std::string_view channel_name(UpdateChannel channel);

struct UpdaterSettings {
  UpdateChannel channel = UpdateChannel::Server;
  std::string endpoint;         // HTTPS address of latest.json
  std::string public_key;       // Base64 of the minisign public key file
  std::string current_version;  // the running program's version
  std::string platform;         // key under "platforms", such as "linux-x86_64"
  std::filesystem::path executable;  // the file an update replaces
  std::string ca_file;          // extra trust roots (PEM); empty: the system's
  long timeout_seconds = 30;
  std::size_t max_download_bytes = std::size_t{1} << 30;
};

// The build settings and the running program; the channel from the signing key and how the
// program was installed (installation.hpp).
UpdaterSettings default_updater_settings();

struct ReleaseInfo {
  std::string version;
  std::string notes;
  std::optional<std::string> date;
  std::string url;
  std::string signature;  // Base64 of the minisign signature file
  Json raw;
};

// Semantic-version order: negative, zero or positive; none when either is not a version.
std::optional<int> compare_versions(std::string_view a, std::string_view b);

// Checks data against a minisign signature (Base64 of the .sig file) and a public key
// (Base64 of the key file). False for any mismatch or malformed input.
bool verify_minisign(std::string_view data, std::string_view signature_b64, std::string_view public_key_b64);

// Replaces target with bytes: a temporary file beside it, the old file's mode, flushed,
// then renamed over it. Throws UpdateError; the target is untouched on failure.
void replace_file_atomically(const std::filesystem::path& target, std::string_view bytes);

class Updater {
 public:
  // Download events for the page's channel: {event:"Started",data:{contentLength}},
  // {event:"Progress",data:{chunkLength}} per piece, {event:"Finished"}.
  using EventSink = std::function<void(const Json& event)>;

  explicit Updater(UpdaterSettings settings);

  UpdateChannel channel() const { return settings_.channel; }

  // "plugin:updater|check": null when there is no newer version, otherwise the update
  // resource {rid, currentVersion, version, date, body, rawJson}. Off the server channel it
  // asks nobody and fails with the channel's sentence.
  Json check();
  // "plugin:updater|download_and_install" {rid, onEvent}: downloads, verifies, installs.
  void download_and_install(std::uint64_t rid, const EventSink& on_event);
  // "plugin:updater|download" {rid, onEvent}: the rid of the downloaded bytes.
  std::uint64_t download(std::uint64_t rid, const EventSink& on_event);
  // "plugin:updater|install" {updateRid, bytesRid}.
  void install(std::uint64_t update_rid, std::uint64_t bytes_rid);
  // "plugin:resources|close" for the resources above; unknown ids are ignored.
  void close(std::uint64_t rid);

  // The program file to start for "plugin:process|restart": the installed update once there
  // is one (it sits where the running program was).
  std::filesystem::path relaunch_path() const { return settings_.executable; }
  bool installed() const;

 private:
  ReleaseInfo release(std::uint64_t rid) const;
  std::string fetch_verified(const ReleaseInfo& release, const EventSink& on_event);
  void require_writable_folder() const;

  UpdaterSettings settings_;
  mutable std::mutex mu_;
  std::uint64_t next_rid_ = 1;
  std::map<std::uint64_t, ReleaseInfo> updates_;
  std::map<std::uint64_t, std::pair<std::uint64_t, std::string>> downloads_;  // rid -> (update rid, bytes)
  bool installed_ = false;
};

// The process-wide updater with the build settings (created on first use).
Updater& program_updater();

// Ends this process image and starts `program` in its place with args (argv[0] included).
// Returns only when the program cannot be started, with the reason.
std::string exec_program(const std::filesystem::path& program, const std::vector<std::string>& args);

}  // namespace calderix::desktop
