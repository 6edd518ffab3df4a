// A local folder and a key prefix brought into line in one direction: "up" stores every local
// file that is missing or of another size under the prefix, "down" fetches every object that is
// missing or of another size into the folder; with mirroring, the target side also loses what
// the source side lacks. Up to five transfers run at once; a failed file becomes a sentence in
// the summary and never stops the others.
//
// Unlike a plain mirror, "up" refuses a localPath that is not a readable folder, and never
// deletes an object whose local counterpart could not be read (an unreadable folder below
// localPath keeps every object under it). "down" refuses keys that would leave the folder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/codec/describe.hpp"
#include "core/runtime.hpp"

namespace calderix::s3 {

struct TransferSummary {
  std::uint64_t files_scanned = 0;
  std::uint64_t files_transferred = 0;
  std::uint64_t bytes_transferred = 0;
  std::vector<std::string> errors;
};

// Which side is brought into line with the other: "up" (the prefix) or "down" (the folder).
enum class SyncDirection { Up, Down };

struct SyncRequest {
  std::string profile;
  std::string bucket;
  std::string local_path;
  std::string remote_path;
  SyncDirection direction = SyncDirection::Up;
  bool mirror = false;
};

// The prefix a remote path stands for: "" for "" and "/", else the path ending in "/".
std::string sync_prefix(const std::string& remote_path);

// A relative object path made safe to join below the folder: "." parts dropped, "" when it is
// empty, absolute, holds a backslash or a ".." part, or names nothing.
std::optional<std::string> check_object_path(const std::string& relative);

Task<TransferSummary> sync_folder(asio::thread_pool& pool, SyncRequest request);

}  // namespace calderix::s3

template <>
struct calderix::codec::Enum<calderix::s3::SyncDirection> {
  static auto variants() {
    return std::make_tuple(unit("up", calderix::s3::SyncDirection::Up), unit("down", calderix::s3::SyncDirection::Down));
  }
};
