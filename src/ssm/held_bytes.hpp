// The bytes that wait for one local reader, in order: in memory up to a bound (the stream's own,
// and all streams' memory together), the rest in a temporary file of this user's own, so that a
// program that pauses its reading keeps everything sent to it while the session reads on for
// the other streams. The file is unlinked from the start (O_TMPFILE, or mkstemp and unlink in a
// private folder), mode 0600; its space goes back to the system each time it has been read to
// its end, and for good when the store is destroyed.
//
//   HeldBytes held(8 << 20, session_memory, 32 << 20);
//   held.push(std::move(bytes));                 // false: no file to spill to
//   for (std::string_view piece : held.front(256 << 10)) ...  // write, then
//   held.pop(written);
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace calderix::ssm {

// Where the temporary files go: <$XDG_CACHE_HOME or ~/.cache>/<app id>/tunnels, mode 0700
// (disk, not the memory-backed runtime folder); none when no such folder can be made.
std::optional<std::filesystem::path> held_bytes_folder();

class HeldBytes {
 public:
  // session_memory counts the memory of every store of the session; past session_bound, or
  // past memory_bound for this one, new bytes go to the file. The part of the file read back for
  // the writer (64 KiB at most) counts as memory too, beside those bounds. A folder given here is used
  // instead of held_bytes_folder() (tests).
  HeldBytes(std::size_t memory_bound, std::shared_ptr<std::atomic<std::uint64_t>> session_memory,
            std::uint64_t session_bound, std::optional<std::filesystem::path> folder = std::nullopt);
  HeldBytes(const HeldBytes&) = delete;
  HeldBytes& operator=(const HeldBytes&) = delete;
  ~HeldBytes();

  // Appends bytes after everything held; false (nothing kept) when they had to go to the file
  // and it could not be made or written.
  bool push(std::string bytes);
  // The next bytes in order, as pieces of at most max_bytes together: views valid until the
  // next push or pop. Empty when nothing is held. Reads the file's next part when memory is empty.
  std::vector<std::string_view> front(std::size_t max_bytes);
  // Drops the first n bytes of what front() gave.
  void pop(std::size_t n);

  bool empty() const { return size() == 0; }
  std::uint64_t size() const { return memory_ + on_disk_; }
  std::uint64_t in_memory() const { return memory_; }
  std::uint64_t on_disk() const { return on_disk_; }
  // The file's descriptor while there is one (-1 else): tests look for it.
  int file() const { return fd_; }

 private:
  bool write_file(std::string_view bytes);
  void add_memory(std::int64_t n);

  const std::size_t memory_bound_;
  std::shared_ptr<std::atomic<std::uint64_t>> session_memory_;
  const std::uint64_t session_bound_;
  std::optional<std::filesystem::path> folder_;
  std::deque<std::string> pieces_;  // in memory, before everything in the file
  std::size_t first_used_ = 0;      // bytes of pieces_.front() already popped
  std::uint64_t memory_ = 0;        // bytes in pieces_ not popped, and in read_ not popped
  std::uint64_t on_disk_ = 0;       // bytes in the file not read into read_ yet
  int fd_ = -1;
  std::uint64_t write_at_ = 0, read_at_ = 0;  // offsets in the file
  std::string read_;                          // the file's next part, read back
  std::size_t read_used_ = 0;
};

}  // namespace calderix::ssm
