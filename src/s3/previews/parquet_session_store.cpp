#include "s3/previews/parquet_session_store.hpp"

#include <fcntl.h>
#include <openssl/rand.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "core/codec/codec.hpp"
#include "core/codec/describe.hpp"
#include "core/errors.hpp"
#include "core/json/json.hpp"
#include "core/text/hex.hpp"
#include "s3/previews/parquet_texts.hpp"

CALDERIX_RECORD(calderix::s3::ParquetColumn, "ParquetColumn", false, required("name", &A::name),
                required("dataType", &A::dataType), required("nullable", &A::nullable),
                required("queryable", &A::queryable), defaulted("jsonSource", &A::jsonSource).skip_none(),
                defaulted("jsonPath", &A::jsonPath).skip_none());

namespace calderix::s3 {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kFolderPrefix = "calderix-parquet-";

// Removes the folders of earlier processes that are no longer running.
void sweep_leftovers(const fs::path& root) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(root, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(kFolderPrefix, 0) != 0) continue;
    const std::string pid_text = name.substr(kFolderPrefix.size());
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
  const char* tmp = std::getenv("TMPDIR");
  return fs::path(tmp && *tmp ? tmp : "/tmp");
}

ParquetSessionStore::ParquetSessionStore(fs::path root)
    : folder_(root / (std::string(kFolderPrefix) + std::to_string(::getpid()))) {
  sweep_leftovers(root);
}

ParquetSessionStore::~ParquetSessionStore() {
  {
    std::lock_guard lock(mu_);
    sessions_.clear();
  }
  std::error_code ec;
  fs::remove_all(folder_, ec);
}

std::unique_ptr<TempFile> ParquetSessionStore::new_file() {
  std::error_code ec;
  fs::create_directories(folder_, ec);
  fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::replace, ec);
  std::string pattern = (folder_ / "preview-XXXXXX").string();
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return nullptr;
  ::close(fd);
  return std::make_unique<TempFile>(pattern);
}

std::string ParquetSessionStore::open(std::unique_ptr<TempFile> file, std::vector<ParquetColumn> columns) {
  std::lock_guard lock(mu_);
  std::string id = new_session_id();
  while (sessions_.count(id)) id = new_session_id();
  sessions_.emplace(id, Session{std::move(file), std::move(columns)});
  return id;
}

ParquetSessionView ParquetSessionStore::get(const std::string& id) const {
  std::lock_guard lock(mu_);
  auto it = sessions_.find(id);
  if (it == sessions_.end()) throw UserError(parquet_texts::kSessionExpired);
  return {it->second.file->path().string(), it->second.columns};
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

std::string new_session_id() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("the random generator failed");
  return hex_lower(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

}  // namespace calderix::s3
