#include "s3/previews/parquet_session_store.hpp"

#include <fcntl.h>
#include <openssl/rand.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "core/codec/codec.hpp"
#include "core/codec/describe.hpp"
#include "core/errors.hpp"
#include "core/files/data_folders.hpp"
#include "core/json/json.hpp"
#include "core/text/hex.hpp"
#include "s3/previews/parquet_database.hpp"
#include "s3/previews/parquet_texts.hpp"

CALDERIX_RECORD(calderix::s3::ParquetColumn, "ParquetColumn", false, required("name", &A::name),
                required("dataType", &A::dataType), required("nullable", &A::nullable),
                required("queryable", &A::queryable), defaulted("jsonSource", &A::jsonSource).skip_none(),
                defaulted("jsonPath", &A::jsonPath).skip_none());

namespace calderix::s3 {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kFolderPrefix = "calderix-parquet-";

// A real folder (not a link) of this user that nobody else may enter.
bool private_folder(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

bool owned_by_me(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && st.st_uid == ::getuid();
}

// Removes the folders of earlier processes of this user that are no longer running.
void sweep_leftovers(const fs::path& root) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(root, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(kFolderPrefix, 0) != 0) continue;
    if (!owned_by_me(entry.path())) continue;
    std::string pid_text = name.substr(kFolderPrefix.size());
    pid_text = pid_text.substr(0, pid_text.find('.'));
    char* end = nullptr;
    const long pid = std::strtol(pid_text.c_str(), &end, 10);
    if (pid_text.empty() || *end != '\0' || pid <= 0) continue;
    if (pid == ::getpid()) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM) continue;
    std::error_code ignore;
    fs::remove_all(entry.path(), ignore);
  }
}

}  // namespace

Json to_json(const ParquetColumn& column) { return codec::write(column); }
Json to_json(const std::vector<ParquetColumn>& columns) { return codec::write(columns); }

TempFile::~TempFile() {
  std::error_code ec;
  fs::remove(path_, ec);
}

fs::path ParquetSessionStore::default_root() {
  // The user's own runtime folder, else their cache folder: never a folder every user shares.
  return private_temp_location().value_or(fs::path());
}

ParquetSessionStore::ParquetSessionStore(fs::path root, std::size_t open_databases)
    : root_(std::move(root)), budget_(std::make_shared<ParquetDatabaseBudget>(open_databases)) {
  if (!root_.empty()) sweep_leftovers(root_);
}

ParquetSessionStore::~ParquetSessionStore() {
  {
    std::lock_guard lock(mu_);
    sessions_.clear();
  }
  std::error_code ec;
  if (!folder_.empty()) fs::remove_all(folder_, ec);
}

fs::path ParquetSessionStore::private_folder_locked() {
  if (!folder_.empty()) return private_folder(folder_) ? folder_ : fs::path();
  if (root_.empty()) return {};
  std::error_code ec;
  if (!fs::exists(root_, ec)) {
    fs::create_directories(root_, ec);
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::replace, ec);
  }
  // Files go only into a folder this process made itself, under a root that is this user's.
  if (!owned_by_me(root_) || fs::is_symlink(root_, ec)) return {};
  std::string pattern = (root_ / (std::string(kFolderPrefix) + std::to_string(::getpid()) + ".XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) return {};
  folder_ = pattern;
  return private_folder(folder_) ? folder_ : fs::path();
}

std::unique_ptr<TempFile> ParquetSessionStore::new_file() {
  fs::path folder;
  {
    std::lock_guard lock(mu_);
    folder = private_folder_locked();
  }
  if (folder.empty()) return nullptr;
  std::string pattern = (folder / "preview-XXXXXX").string();
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return nullptr;
  ::close(fd);
  return std::make_unique<TempFile>(pattern);
}

std::shared_ptr<ParquetDatabase> ParquetSessionStore::new_database(const std::filesystem::path& file) {
  return std::make_shared<ParquetDatabase>(file.string(), budget_);
}

std::string ParquetSessionStore::open(std::unique_ptr<TempFile> file, std::vector<ParquetColumn> columns,
                                      std::shared_ptr<ParquetDatabase> database) {
  if (!database) database = new_database(file->path());
  std::lock_guard lock(mu_);
  std::string id = new_session_id();
  while (sessions_.count(id)) id = new_session_id();
  sessions_.emplace(id, Session{std::move(file), std::move(columns), std::move(database)});
  return id;
}

ParquetSessionView ParquetSessionStore::get(const std::string& id) const {
  std::lock_guard lock(mu_);
  auto it = sessions_.find(id);
  if (it == sessions_.end()) throw UserError(parquet_texts::kSessionExpired);
  return {it->second.file->path().string(), it->second.columns, it->second.database};
}

bool ParquetSessionStore::close(const std::string& id) {
  Session removed;
  {
    std::lock_guard lock(mu_);
    auto it = sessions_.find(id);
    if (it == sessions_.end()) return false;
    removed = std::move(it->second);
    sessions_.erase(it);
  }
  return true;  // the file goes with `removed`, outside the lock
}

ParquetSessionStore::CancelFlag ParquetSessionStore::begin_open(const std::string& request_id) {
  auto flag = std::make_shared<std::atomic<bool>>(false);
  std::lock_guard lock(mu_);
  if (stopping_) flag->store(true);
  opening_.emplace(request_id, flag);
  return flag;
}

void ParquetSessionStore::end_open(const std::string& request_id, const CancelFlag& flag) {
  std::lock_guard lock(mu_);
  auto [first, last] = opening_.equal_range(request_id);
  for (auto it = first; it != last; ++it) {
    if (it->second == flag) {
      opening_.erase(it);
      return;
    }
  }
}

bool ParquetSessionStore::cancel_open(const std::string& request_id) {
  std::lock_guard lock(mu_);
  auto [first, last] = opening_.equal_range(request_id);
  for (auto it = first; it != last; ++it) it->second->store(true);
  return first != last;
}

void ParquetSessionStore::cancel_all() {
  std::lock_guard lock(mu_);
  stopping_ = true;
  for (auto& [id, flag] : opening_) flag->store(true);
}

std::string new_session_id() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("the random generator failed");
  return hex_lower(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

}  // namespace calderix::s3
