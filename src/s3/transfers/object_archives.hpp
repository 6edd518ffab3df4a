// Selected objects packed into one archive object stored beside them: a zip (libzip) or a
// tar.gz (the system's tar), flat, one entry per key named by the key's last segment ("." and
// ".." made safe, a folder marker named by its folder); a name met again becomes "x (2).txt". Objects and archive go through a temporary
// folder on disk, removed on every way out, so memory stays flat.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/runtime.hpp"

namespace calderix::s3 {

struct ArchiveRequest {
  std::string bucket;
  std::vector<std::string> keys;
  std::string prefix;
  std::string format;  // exactly "tar.gz" for a tar.gz; anything else gives a zip
  std::string profile;
};

// "archive.zip" or "archive.tar.gz" (copy n > 0: "archive_n.zip", "archive_n.tar.gz"), under
// prefix with its trailing "/" characters removed.
std::string archive_key(const std::string& prefix, const std::string& format, int copy = 0);

// A key's name inside the archive: its last segment that holds a name (a folder marker "logs/"
// gives "logs"), "." and ".." as "_." and "_..", "object" when no segment has a name.
std::string safe_entry_name(std::string_view key);

// The entry names of the keys, in order: safe_entry_name, made unique within the archive.
std::vector<std::string> archive_entry_names(const std::vector<std::string>& keys);

// Stores the archive under the first archive key not taken in the bucket (the user's own
// archive.zip is never replaced) and answers that key.
Task<std::string> compress_objects(asio::thread_pool& pool, ArchiveRequest request);

}  // namespace calderix::s3
