/*
 * A save fills a fresh temporary file beside the target, syncs it and sets its mode, and a rename
 * then puts it in place. A failed write, sync or rename discards the temporary file and throws. A
 * process killed midway cannot do that, so remove_stale_temp_files later finds such leftovers by
 * the same name pattern and their age.
 */
#include "core/files/atomic_file.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/errors.hpp"

namespace calderix {

namespace {

std::string random_suffix() {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[6];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  std::string out;
  // The modulus is 62, not the array's size, which counts the closing zero byte too. A byte of 200
  // gives index 14, the letter O.
  for (unsigned char b : bytes) out.push_back(kAlphabet[b % 62]);
  return out;
}

bool write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write may take less than it was given: if 4 of 10 bytes went out, the next round starts at
    // the fifth.
    content.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::string disk_full_text(const std::filesystem::path& folder) {
  return "Could not write to " + folder.string() + ": the disk is full.";
}

void replace_file_atomically(const std::filesystem::path& target, std::string_view content, ReplaceMode mode) {
  std::filesystem::path parent = target.parent_path();
  if (parent.empty() || !target.has_filename()) throw UserError("Invalid destination path.");

  std::filesystem::path temp;
  int fd = -1;
  // O_EXCL refuses a name that is already there, so another save's temporary file is never opened.
  // Only that clash is worth a new name; another error ends the loop at once.
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temp = parent / (".calderix-" + random_suffix() + ".tmp");
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    if (errno == ENOSPC || errno == EDQUOT) throw DiskFullError(disk_full_text(parent));
    throw UserError("Could not write to " + parent.string() + ".");
  }

  auto discard = [&] {
    ::close(fd);
    ::unlink(temp.c_str());
  };
  if (!write_all(fd, content) || ::fdatasync(fd) != 0) {
    // Read errno before discard(), whose close and unlink may overwrite it.
    const bool full = errno == ENOSPC || errno == EDQUOT;
    discard();
    if (full) throw DiskFullError("Could not write the file: the disk is full.");
    throw UserError("Could not write the file.");
  }

  unsigned bits = mode.default_mode & 0777;
  struct stat st {};
  // Without force, an existing target of 0640 stays 0640 even when default_mode is 0600. The mask
  // drops set-id and sticky bits.
  if (!mode.force && ::stat(target.c_str(), &st) == 0) bits = st.st_mode & 0777;
  (void)::fchmod(fd, bits);  // a failure leaves 0600, which is still safe

  if (::rename(temp.c_str(), target.c_str()) != 0) {
    discard();
    throw UserError("Could not replace " + target.string() + ".");
  }
  ::close(fd);
}

std::size_t remove_stale_temp_files(const std::filesystem::path& folder, std::filesystem::file_time_type cutoff) {
  std::size_t removed = 0;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(".calderix-") || !name.ends_with(".tmp")) continue;
    std::error_code file_ec;
    if (!it->is_regular_file(file_ec) || it->is_symlink(file_ec)) continue;
    const auto changed = it->last_write_time(file_ec);
    // A file changed exactly at the cutoff stays, as does one whose time cannot be read.
    if (file_ec || changed >= cutoff) continue;
    if (std::filesystem::remove(it->path(), file_ec)) ++removed;
  }
  return removed;
}

}  // namespace calderix
