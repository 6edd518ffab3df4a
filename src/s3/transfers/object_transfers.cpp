/*
 * Moves object bytes between S3 and local disk or memory; the calls that take a profile build
 * their own client from it. A download's chunks go from the transport's sink into a PartFile, and
 * download_to_file then syncs, closes and renames it over the target, in that order. Its failures
 * travel as DownloadError with a stage, which download_file_to_path turns into the sentence the
 * user reads. The uploads send a body held in memory, whole or as multipart requests whose upload
 * id and ETags the caller keeps between calls.
 */
#include "s3/transfers/object_transfers.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>

#include "aws/loaders.hpp"
#include "core/errors.hpp"
#include "s3/s3_requests.hpp"
#include "s3/s3_texts.hpp"
#include "s3/transfers/content_type.hpp"
#include "s3/transfers/file_upload.hpp"

namespace calderix::s3 {

namespace fs = std::filesystem;

namespace {

std::string with(const char* sentence, std::string_view detail) { return fmt::format(fmt::runtime(sentence), detail); }

// The temporary file a download writes before it takes the target's place. Removed unless kept.
// A failed download removes it before answering: the transport may hold the sink (and with it this
// file) a little longer than the call, and nothing of the download may be left once the caller hears.
struct PartFile {
  std::string path;
  int fd = -1;
  int error = 0;  // errno of the first failure to create or write
  // Tells the two uses of error apart: when set, the failure was a write; when clear with error
  // set, it was the creation.
  bool write_failed = false;
  bool kept = false;
  bool discarded = false;
  std::mutex lock;  // the sink runs on the transport's thread

  // Opened on the first chunk, so a request that fails before any body leaves no file. For a.txt
  // the name is like .a.txt.part-0000beef, in the same directory because the later rename must
  // stay on one filesystem. Only a name already taken is tried again, up to 100 times.
  bool open_beside(const std::string& target) {
    // A chunk that comes after discard must not create the file anew.
    if (discarded) return false;
    if (fd >= 0) return true;
    fs::path t(target);
    // O_EXCL with mode 0666: the kernel applies the process's mask, as for the file itself.
    std::random_device random;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
      const std::string candidate =
          (t.parent_path() / fmt::format(".{}.part-{:08x}", t.filename().string(), random())).string();
      fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd >= 0) path = candidate;
      else if (errno != EEXIST) break;
    }
    if (fd < 0) {
      error = errno;
      return false;
    }
    return true;
  }
  // write may take part of a chunk: of 10 bytes it may accept 4, and the loop goes on with the
  // other 6. An interrupted call is repeated; a result of 0 counts as EIO, since repeating it
  // could loop forever.
  bool write_all(std::string_view chunk) {
    while (!chunk.empty()) {
      const ssize_t n = ::write(fd, chunk.data(), chunk.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error = n < 0 ? errno : EIO;
        write_failed = true;
        return false;
      }
      chunk.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  bool write(const std::string& target, std::string_view chunk) {
    std::lock_guard guard(lock);
    return open_beside(target) && write_all(chunk);
  }
  // Can run twice: the first run resets fd and path, so the destructor finds nothing left to close
  // or unlink. The lock keeps it from closing fd under a write in progress.
  void discard() {
    std::lock_guard guard(lock);
    discarded = true;
    if (fd >= 0) ::close(fd);
    fd = -1;
    if (!kept && !path.empty()) ::unlink(path.c_str());
    path.clear();
  }
  ~PartFile() { discard(); }
};

// Runs a request and turns its failure into a UserError with the given sentence. T needs a default
// value, which capture fills.
template <class T>
Task<T> send_or(Task<T> request, const char* sentence) {
  T out{};
  std::exception_ptr failure = co_await capture(std::move(request), out);
  if (failure) throw UserError(failed(sentence, failure));
  co_return out;
}

Task<void> send_or(Task<void> request, const char* sentence) {
  std::exception_ptr failure = co_await capture(std::move(request));
  if (failure) throw UserError(failed(sentence, failure));
}

}  // namespace

std::string upload_content_type(std::string_view given, std::string_view key) {
  if (!given.empty() && given != "application/octet-stream") return std::string(given);
  return guess_content_type(key);
}

DownloadError::DownloadError(Stage stage, std::string detail, bool whole)
    : std::runtime_error(detail), stage(stage), detail(std::move(detail)), whole(whole) {}

Task<void> download_to_file(const aws::ServiceClient& client, const std::string& bucket, const std::string& key,
                            const std::string& path) {
  using Stage = DownloadError::Stage;
  std::error_code ec;
  // Checked first, since the rename onto a directory would fail only after the whole body was
  // fetched.
  if (fs::is_directory(path, ec)) throw DownloadError(Stage::Create, std::strerror(EISDIR));
  auto part = std::make_shared<PartFile>();
  aws::CallOptions options;
  options.max_attempts = 1;  // the body goes to disk as it arrives; a retry would append to it
  options.sink = [part, path](std::string_view chunk) { return part->write(path, chunk); };
  aws::RestRequest request = object_request("GET", bucket, key);
  const auto sent = std::chrono::steady_clock::now();
  std::exception_ptr failure = co_await capture(client.send(std::move(request), std::move(options)));
  if (failure || part->error) part->discard();
  // Disk errors come before the request's own failure, so a full disk is told as such and not as a
  // broken request. discard leaves error and write_failed as they were.
  if (part->error && !part->write_failed) throw DownloadError(Stage::Create, std::strerror(part->error));
  if (part->write_failed) throw DownloadError(Stage::Write, std::strerror(part->error));
  if (failure) {
    if (is_body_failure(failure)) throw DownloadError(Stage::Stream, body_failure_text(failure, sent));
    // A fault every feature names alike is told in its own sentence, whole.
    if (auto common = transfer_fault_text("download " + key, failure)) throw DownloadError(Stage::Get, *common, true);
    throw DownloadError(Stage::Get, short_error_text(failure));
  }
  // An empty object may bring no chunk, so the file is created here; otherwise it is open already
  // and this does nothing.
  if (!part->open_beside(path)) throw DownloadError(Stage::Create, std::strerror(part->error));
  const bool synced = ::fsync(part->fd) == 0;
  // errno is saved before close can change it: a failed fsync keeps its own reason, and close's is
  // used only after a good fsync. The sync comes before the rename so the target's name is not
  // given to data still unwritten.
  int error = errno;
  const bool closed = ::close(part->fd) == 0;
  if (synced) error = errno;
  // Already closed, even when close reported an error; discard must not close the number again.
  part->fd = -1;
  if (!synced || !closed) {
    part->discard();
    throw DownloadError(Stage::Write, std::strerror(error));
  }
  if (::rename(part->path.c_str(), path.c_str()) != 0) {
    error = errno;
    part->discard();
    throw DownloadError(Stage::Create, std::strerror(error));
  }
  // The temporary name is gone after the rename, and this stops the destructor from unlinking it.
  part->kept = true;
}

Task<void> download_file_to_path(std::string profile, std::string bucket, std::string key, std::string path) {
  aws::ServiceClient client = co_await aws::s3_client(std::move(profile));
  std::string sentence;
  try {
    co_await download_to_file(client, bucket, key, path);
  } catch (const DownloadError& e) {
    switch (e.stage) {
      case DownloadError::Stage::Create: sentence = with(texts::kCreateLocalFailed, e.detail); break;
      case DownloadError::Stage::Write: sentence = with(texts::kWriteFailed, e.detail); break;
      case DownloadError::Stage::Stream: sentence = with(texts::kStreamFailed, e.detail); break;
      case DownloadError::Stage::Get: sentence = e.whole ? e.detail : with(texts::kGetToFileFailed, e.detail); break;
    }
  }
  if (!sentence.empty()) throw UserError(sentence);
}

Task<bool> upload_file(std::string profile, std::string bucket, std::string key, std::string body,
                       std::string content_type) {
  aws::ServiceClient client = co_await aws::s3_client(std::move(profile));
  aws::RestRequest r = object_request("PUT", bucket, key);
  // Copied, not moved: the size and MD5 of body are needed below if the answer is lost.
  r.body = body;
  aws::set_header(r.headers, "content-type", upload_content_type(content_type, key));
  std::exception_ptr failure = co_await capture(client.send(std::move(r)));
  // The request went out and its answer was lost: S3 may hold the object all the same.
  bool stored = false;
  if (failure && answer_was_lost(failure)) {
    stored = co_await stored_as_sent(client, bucket, key, body.size(), md5_hex(body));
  }
  if (failure && !stored) throw UserError(failed(texts::kUploadFailed, failure));
  co_return true;
}

Task<std::string> create_multipart_upload(std::string profile, std::string bucket, std::string key,
                                          std::string content_type) {
  aws::ServiceClient client = co_await aws::s3_client(std::move(profile));
  const std::string type = upload_content_type(content_type, key);
  std::string id = co_await send_or(begin_multipart(client, bucket, key, type), texts::kCreateMultipartFailed);
  if (id.empty()) throw UserError(texts::kNoUploadId);
  co_return id;
}

Task<std::string> upload_part(std::string profile, std::string bucket, std::string key, std::string upload_id,
                              std::int32_t part_number, std::string body) {
  aws::ServiceClient client = co_await aws::s3_client(std::move(profile));
  std::string etag =
      co_await send_or(send_part(client, bucket, key, upload_id, part_number, std::move(body)), texts::kUploadPartFailed);
  // Completing the upload needs each part's ETag, so a part stored without one is useless to the
  // caller.
  if (etag.empty()) throw UserError(texts::kNoETag);
  co_return etag;
}

Task<bool> complete_multipart_upload(std::string profile, std::string bucket, std::string key, std::string upload_id,
                                     std::vector<CompletedPart> parts) {
  aws::ServiceClient client = co_await aws::s3_client(std::move(profile));
  co_await send_or(finish_multipart(client, bucket, key, upload_id, parts), texts::kCompleteFailed);
  co_return true;
}

Task<bool> abort_multipart_upload(std::string profile, std::string bucket, std::string key, std::string upload_id) {
  aws::ServiceClient client = co_await aws::s3_client(std::move(profile));
  co_await send_or(abort_multipart(client, bucket, key, upload_id), texts::kAbortFailed);
  co_return true;
}

}  // namespace calderix::s3
