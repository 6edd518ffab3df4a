// Reading the AWS files from disk: bounded, cached by modification time and size, and logged.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "aws/config/config_texts.hpp"
#include "aws/config/profile_file.hpp"
#include "aws/profile_names.hpp"
#include "core/files/app_log.hpp"

namespace calderix::aws {

ProfileFileText read_profile_file(const std::string& path, std::size_t max_bytes) {
  ProfileFileText out;
  if (path.empty()) return out;
  // Non-blocking, so a named pipe without a writer cannot hold the caller.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno != ENOENT && errno != ENOTDIR) out.note = config_texts::file_unreadable(path, std::strerror(errno));
    return out;
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    out.note = config_texts::file_unreadable(path, S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : std::strerror(errno));
    return out;
  }
  if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > max_bytes) {
    out.note = config_texts::file_too_large(path, max_bytes);
    return out;
  }
  // A device or a file that grows while read is cut at the bound: one byte past it is enough to know.
  std::string text;
  char buf[65536];
  while (text.size() <= max_bytes) {
    const std::size_t want = std::min(sizeof buf, max_bytes + 1 - text.size());
    const ssize_t n = ::read(fd, buf, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) break;
    if (n < 0) {
      out.note = config_texts::file_unreadable(path, std::strerror(errno));
      return out;
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  if (text.size() > max_bytes) {
    out.note = config_texts::file_too_large(path, max_bytes);
    return out;
  }
  out.text = std::move(text);
  return out;
}

namespace {

struct FileStamp {
  std::string path;
  std::int64_t mtime_ns = -1;
  std::int64_t size = -1;
  bool operator==(const FileStamp&) const = default;
};

FileStamp stamp_of(const std::string& path) {
  FileStamp s{path};
  struct stat st {};
  if (!path.empty() && ::stat(path.c_str(), &st) == 0) {
    s.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.size = st.st_size;
  }
  return s;
}

}  // namespace

std::shared_ptr<const ProfileSet> load_profile_set(const Environment& env) {
  struct Cached {
    FileStamp config, credentials;
    std::shared_ptr<const ProfileSet> set;
  };
  static std::mutex mu;
  static std::map<std::pair<std::string, std::string>, Cached> cache;
  static std::uint64_t generation = 0;

  // Without a home folder a file named by its variable is still read.
  auto path_of = [&](std::string_view variable, std::string_view name) {
    try {
      return aws_file_path(variable, name, env);
    } catch (const std::exception&) {
      return std::string();
    }
  };
  const std::string config_path = path_of("AWS_CONFIG_FILE", "config");
  const std::string credentials_path = path_of("AWS_SHARED_CREDENTIALS_FILE", "credentials");
  FileStamp cs = stamp_of(config_path), ks = stamp_of(credentials_path);
  auto key = std::make_pair(config_path, credentials_path);
  {
    std::lock_guard lock(mu);
    auto it = cache.find(key);
    if (it != cache.end() && it->second.config == cs && it->second.credentials == ks) return it->second.set;
  }
  ProfileFileText config = read_profile_file(config_path);
  ProfileFileText credentials = read_profile_file(credentials_path);
  auto set = std::make_shared<ProfileSet>(
      parse_profile_files(config.text, credentials.text, ProfileFileNames{config_path, credentials_path}));
  set->files = {config_path, credentials_path};
  std::vector<std::string> notes;
  // A file with a note of its own was not read, so it has no line notes: this keeps file order.
  if (config.note) notes.push_back(*config.note);
  notes.insert(notes.end(), set->notes.begin(), set->notes.end());
  if (credentials.note) notes.push_back(*credentials.note);
  set->notes = std::move(notes);
  for (const auto& note : set->notes) app_log_warn("aws", note);
  std::lock_guard lock(mu);
  set->generation = ++generation;
  cache[key] = Cached{cs, ks, set};
  return set;
}

}  // namespace calderix::aws
