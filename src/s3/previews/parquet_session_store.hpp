// The open Parquet previews: each session owns a local copy of one object (a temporary file,
// deleted with the session) and the columns read from its schema. Sessions live until they are
// closed. The temporary files sit in a private folder of this process (made with mkdtemp, mode
// 0700, under the user's runtime or cache folder, never a shared one); a folder that is not a
// real folder of this user with no access for others is refused. Folders that earlier
// processes of the user left behind are swept when a store is made, and the store's own at its end.
// Each session has its own database over its file, for its pages (parquet_database.hpp).
#pragma once

#include <atomic>
#include <cstdint>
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

class ParquetDatabase;
class ParquetDatabaseBudget;

struct ParquetSessionView {
  std::string path;
  std::vector<ParquetColumn> columns;
  // The session's database, opened on its first page and closed with the session.
  std::shared_ptr<ParquetDatabase> database;
};

class ParquetSessionStore {
 public:
  // At most this many sessions keep their database open at once (parquet_database.hpp).
  static constexpr std::size_t kOpenDatabases = 4;

  // root: where this process makes its private folder of preview files, on first use.
  explicit ParquetSessionStore(std::filesystem::path root = default_root(), std::size_t open_databases = kOpenDatabases);
  ~ParquetSessionStore();

  // A new empty private file for a download or a decoded copy; none when it cannot be made
  // (also when the folder is not, or no longer, private).
  std::unique_ptr<TempFile> new_file();

  // A database over a file of this store, within its bound, for the session that file will be.
  std::shared_ptr<ParquetDatabase> new_database(const std::filesystem::path& file);
  // database: the session's, from new_database over the same file; none opens one on the first page.
  std::string open(std::unique_ptr<TempFile> file, std::vector<ParquetColumn> columns,
                   std::shared_ptr<ParquetDatabase> database = nullptr);
  // Copies of the session's file path and columns; UserError when it is not open.
  ParquetSessionView get(const std::string& id) const;
  bool close(const std::string& id);

  // Opens in progress, by the page's request id, so that they can be abandoned: the page closed
  // the viewer, the page went, or the program ends. begin_open's flag is set by cancel_open
  // and cancel_all (and is set from the start once cancel_all has run); end_open forgets it.
  using CancelFlag = std::shared_ptr<std::atomic<bool>>;
  CancelFlag begin_open(const std::string& request_id);
  void end_open(const std::string& request_id, const CancelFlag& flag);
  bool cancel_open(const std::string& request_id);
  void cancel_all();

  static std::filesystem::path default_root();
  // The private folder; empty until the first file is made.
  std::filesystem::path folder() const {
    std::lock_guard lock(mu_);
    return folder_;
  }

 private:
  struct Session {
    std::unique_ptr<TempFile> file;
    std::vector<ParquetColumn> columns;
    std::shared_ptr<ParquetDatabase> database;  // ends before the file: a page running keeps it
  };
  std::filesystem::path private_folder_locked();

  mutable std::mutex mu_;
  std::map<std::string, Session> sessions_;
  std::multimap<std::string, CancelFlag> opening_;
  bool stopping_ = false;
  std::filesystem::path root_;
  std::filesystem::path folder_;  // guarded by mu_
  std::shared_ptr<ParquetDatabaseBudget> budget_;
};

// A session id: 16 random bytes as 32 lower-case hexadecimal digits.
std::string new_session_id();

}  // namespace calderix::s3
