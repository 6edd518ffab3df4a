// Files and folders dropped on the browser stored under the folder the page shows: a file as
// one object named after it, a folder as one object per regular file beneath it (symbolic links
// below it neither followed nor listed), keys keeping the folder's own name. Files go one
// after another, each streamed from disk, reported with "upload-progress" and recorded in the
// activity log; the first failure ends the command.
#pragma once

#include <string>
#include <vector>

#include "core/runtime.hpp"

namespace calderix {
class Shell;
}

namespace calderix::s3 {

struct LocalUpload {
  std::string account_id;
  std::string provider;
  std::string profile;
  std::string bucket;
  std::string prefix;
  std::vector<std::string> paths;
  bool enable_activity_log = false;
  // The name each path is stored under instead of its own (a file's name, or a folder's name at
  // the start of its keys), one per path; empty to keep every path's own name.
  std::vector<std::string> names;
};

struct UploadItem {
  std::string path;  // the local file
  std::string key;
};

// The files one dropped path stands for, with their keys, in walk order. A path that cannot be
// read, or that is neither a file nor a folder, stands for nothing. A non-empty `name` replaces
// the path's own name in the keys (a file's whole name, a folder's first segment).
std::vector<UploadItem> upload_items(const std::string& prefix, const std::string& path, const std::string& name = {});

// File reads and the folder walk run on pool.
Task<void> upload_paths(Shell& shell, asio::thread_pool& pool, LocalUpload upload);

}  // namespace calderix::s3
