/*
 * Opens a CA bundle, turns down one that cannot be opened or is a directory, then searches its
 * text for a PEM header. Verdicts sit in a map shared by all threads, so a repeat call for an
 * unchanged file costs only an open and an fstat.
 */
#include "aws/http/ca_bundle.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

#include "aws/config/config_texts.hpp"

namespace calderix::aws {

namespace {

// Bytes of a bundle read for its check; system bundles are a few hundred KiB.
constexpr std::size_t kMaxBundleBytes = 16u << 20;

struct Seen {
  off_t size;
  std::int64_t changed_ns;
  bool operator<(const Seen& o) const { return std::tie(size, changed_ns) < std::tie(o.size, o.changed_ns); }
};

// Guards the map behind verdicts(); hold it for every access.
std::mutex seen_mu;
std::map<std::pair<std::string, Seen>, bool>& verdicts() {
  static std::map<std::pair<std::string, Seen>, bool> kept;
  return kept;
}

// Whether the open file holds a PEM certificate block.
bool holds_pem_certificate(int fd) {
  std::string text;
  char buf[65536];
  // The cap is tested before each read, so text may pass it by less than one buffer.
  for (ssize_t n; text.size() < kMaxBundleBytes && (n = ::read(fd, buf, sizeof buf)) > 0;) {
    text.append(buf, static_cast<std::size_t>(n));
  }
  return text.find("-----BEGIN CERTIFICATE-----") != std::string::npos ||
         text.find("-----BEGIN TRUSTED CERTIFICATE-----") != std::string::npos ||
         text.find("-----BEGIN X509 CERTIFICATE-----") != std::string::npos;
}

}  // namespace

std::optional<AwsError> ca_bundle_problem(const std::string& path, std::string_view setting) {
  if (path.empty()) return std::nullopt;
  const std::string named = setting.empty() ? std::string("ca_bundle") : std::string(setting);
  // O_NONBLOCK keeps a FIFO without a writer from blocking the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat st {};
  int error = fd < 0 ? errno : 0;
  if (fd >= 0) {
    // A directory opens read-only without error, so it has to be caught here.
    if (::fstat(fd, &st) != 0) error = errno;
    else if (S_ISDIR(st.st_mode)) error = EISDIR;
  }
  if (error != 0) {
    if (fd >= 0) ::close(fd);
    return AwsError(AwsErrorKind::Construction, config_texts::ca_bundle_unreadable(named, path, std::strerror(error)))
        .with_fault(AwsFault::CaBundle);
  }
  // Change time also moves when a rewrite restores the modification time; 2 s and 5 ns give
  // 2000000005.
  const Seen seen{st.st_size, static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
  std::optional<bool> pem;
  {
    std::lock_guard lock(seen_mu);
    if (auto it = verdicts().find({path, seen}); it != verdicts().end()) pem = it->second;
  }
  // Read without the lock: two threads may both miss, and each then reads through its own
  // descriptor.
  if (!pem) {
    pem = holds_pem_certificate(fd);
    std::lock_guard lock(seen_mu);
    // Changed files leave old keys behind; at 65 entries all are dropped before the insert.
    if (verdicts().size() > 64) verdicts().clear();
    verdicts()[{path, seen}] = *pem;
  }
  ::close(fd);
  if (*pem) return std::nullopt;
  return AwsError(AwsErrorKind::Construction, config_texts::ca_bundle_without_pem(named, path))
      .with_fault(AwsFault::CaBundle);
}

}  // namespace calderix::aws
