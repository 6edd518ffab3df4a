// The open Parquet previews: each session owns a local copy of one object (a temporary file,
// deleted with the session) and the columns read from its schema. Sessions live until they are
// closed. The temporary files sit in a private folder of this process; folders that earlier
// processes left behind are swept when a store is made, and the store's own at its end.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/json/json_fwd.hpp"

namespace calderix::s3 {

struct ParquetColumn {
  std::string name;
  std::string dataType;
  bool nullable = false;
  bool queryable = false;
  std::optional<std::string> jsonSource;
  std::optional<std::vector<std::string>> jsonPath;
};

Json to_json(const ParquetColumn& column);
Json to_json(const std::vector<ParquetColumn>& columns);

// A file removed when the object is destroyed.
class TempFile {
 public:
  explicit TempFile(std::filesystem::path path) : path_(std::move(path)) {}
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct ParquetSessionView {
  std::string path;
  std::vector<ParquetColumn> columns;
};

class ParquetSessionStore {
 public:
  // folder: where this process keeps its preview files (a private folder made on first use).
  explicit ParquetSessionStore(std::filesystem::path root = default_root());
  ~ParquetSessionStore();

  // A new empty private file for a download or a decoded copy; none when it cannot be made.
  std::unique_ptr<TempFile> new_file();

  std::string open(std::unique_ptr<TempFile> file, std::vector<ParquetColumn> columns);
  // Copies of the session's file path and columns; UserError when it is not open.
  ParquetSessionView get(const std::string& id) const;
  bool close(const std::string& id);

  static std::filesystem::path default_root();
  const std::filesystem::path& folder() const { return folder_; }

 private:
  struct Session {
    std::unique_ptr<TempFile> file;
    std::vector<ParquetColumn> columns;
  };
  mutable std::mutex mu_;
  std::map<std::string, Session> sessions_;
  std::filesystem::path folder_;
};

// A session id: 16 random bytes as 32 lower-case hexadecimal digits.
std::string new_session_id();

}  // namespace calderix::s3
