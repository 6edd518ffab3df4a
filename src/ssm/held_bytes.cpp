#include "ssm/held_bytes.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/app_identity.hpp"
#include "core/files/xdg_folders.hpp"

namespace calderix::ssm {

namespace {

// Read from the file at a time: memory again until written out, beside the bounds (one such part
// a stream at most).
constexpr std::size_t kReadBack = 64 * 1024;

// An unlinked file of mode 0600 in folder; -1 when none can be made.
int unlinked_file(const std::filesystem::path& folder) {
#ifdef O_TMPFILE
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
#endif
  std::string pattern = (folder / "held-XXXXXX").string();
  const int made = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (made < 0) return -1;
  ::unlink(pattern.c_str());
  ::fchmod(made, 0600);
  return made;
}

}  // namespace

std::optional<std::filesystem::path> held_bytes_folder() {
  const auto cache = xdg_folder(XdgFolder::Cache);
  if (!cache) return std::nullopt;
  const std::filesystem::path folder = *cache / std::string(kAppId) / "tunnels";
  if (make_private_folder(folder)) return std::nullopt;
  return folder;
}

HeldBytes::HeldBytes(std::size_t memory_bound, std::shared_ptr<std::atomic<std::uint64_t>> session_memory,
                     std::uint64_t session_bound, std::optional<std::filesystem::path> folder)
    : memory_bound_(memory_bound), session_memory_(std::move(session_memory)), session_bound_(session_bound),
      folder_(std::move(folder)) {}

HeldBytes::~HeldBytes() {
  add_memory(-static_cast<std::int64_t>(memory_));
  if (fd_ >= 0) ::close(fd_);
}

void HeldBytes::add_memory(std::int64_t n) {
  memory_ = static_cast<std::uint64_t>(static_cast<std::int64_t>(memory_) + n);
  if (session_memory_) session_memory_->fetch_add(static_cast<std::uint64_t>(n));
}

bool HeldBytes::push(std::string bytes) {
  if (bytes.empty()) return true;
  const bool file_in_use = on_disk_ > 0 || read_used_ < read_.size();
  const std::uint64_t session = session_memory_ ? session_memory_->load() : 0;
  if (!file_in_use && memory_ + bytes.size() <= memory_bound_ && session + bytes.size() <= session_bound_) {
    add_memory(static_cast<std::int64_t>(bytes.size()));
    pieces_.push_back(std::move(bytes));
    return true;
  }
  return write_file(bytes);
}

bool HeldBytes::write_file(std::string_view bytes) {
  if (fd_ < 0) {
    if (!folder_) folder_ = held_bytes_folder();
    if (!folder_) return false;
    fd_ = unlinked_file(*folder_);
    if (fd_ < 0) return false;
  }
  std::uint64_t at = write_at_;
  for (std::string_view rest = bytes; !rest.empty();) {
    const ssize_t n = ::pwrite(fd_, rest.data(), rest.size(), static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;  // the disk is full: what was written past write_at_ is not counted
    rest.remove_prefix(static_cast<std::size_t>(n));
    at += static_cast<std::uint64_t>(n);
  }
  write_at_ = at;
  on_disk_ += bytes.size();
  return true;
}

std::vector<std::string_view> HeldBytes::front(std::size_t max_bytes) {
  std::vector<std::string_view> out;
  std::size_t size = 0;
  for (std::size_t i = 0; i < pieces_.size() && size < max_bytes; ++i) {
    std::string_view piece = pieces_[i];
    if (i == 0) piece.remove_prefix(first_used_);
    piece = piece.substr(0, max_bytes - size);
    out.push_back(piece);
    size += piece.size();
  }
  if (!out.empty()) return out;
  if (read_used_ == read_.size() && on_disk_ > 0) {
    // The file's next part: memory again, counted as such until it is written out.
    read_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kReadBack, on_disk_)));
    std::size_t got = 0;
    while (got < read_.size()) {
      const ssize_t n = ::pread(fd_, read_.data() + got, read_.size() - got, static_cast<off_t>(read_at_ + got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    read_.resize(got);
    read_used_ = 0;
    read_at_ += got;
    on_disk_ -= got;
    add_memory(static_cast<std::int64_t>(got));
    if (on_disk_ == 0) {
      // Read to its end: the file gives its space back and starts again at its beginning.
      write_at_ = read_at_ = 0;
      if (::ftruncate(fd_, 0) != 0) {
        ::close(fd_);
        fd_ = -1;
      }
    }
  }
  if (read_used_ < read_.size()) {
    out.push_back(std::string_view(read_).substr(read_used_, max_bytes));
  }
  return out;
}

void HeldBytes::pop(std::size_t n) {
  std::size_t popped = 0;
  while (n > 0 && !pieces_.empty()) {
    const std::size_t left = pieces_.front().size() - first_used_;
    if (n < left) {
      first_used_ += n;
      popped += n;
      n = 0;
      break;
    }
    n -= left;
    popped += left;
    pieces_.pop_front();
    first_used_ = 0;
  }
  if (n > 0) {
    const std::size_t take = std::min(n, read_.size() - read_used_);
    read_used_ += take;
    popped += take;
    if (read_used_ == read_.size()) {
      read_.clear();
      read_used_ = 0;
      if (read_.capacity() > kReadBack) std::string().swap(read_);
    }
  }
  add_memory(-static_cast<std::int64_t>(popped));
}

}  // namespace calderix::ssm
