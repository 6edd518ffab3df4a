/*
 * Sends one local file to S3 as a single PUT or in parts, with file_range_body supplying the bytes
 * from disk as the request asks for them. The bodies share one OpenFile and read by absolute
 * position, so the descriptor's own offset plays no part and a body is rewound by resetting its
 * counter. When the answer to the PUT or to the completion is lost, S3 is asked by HEAD whether
 * the object arrived before a failure is reported. A multipart upload that fails after it has
 * begun is aborted.
 */
#include "s3/transfers/file_upload.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <cerrno>
#include <system_error>

#include "aws/aws_error.hpp"
#include "core/text/hex.hpp"
#include "s3/s3_requests.hpp"
#include "s3/transfers/multipart.hpp"

namespace calderix::s3 {

OpenFile::OpenFile(const std::string& path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) throw std::system_error(errno, std::generic_category());
  struct stat st{};
  if (::fstat(fd_, &st) != 0) {
    // close may overwrite errno, so the cause is saved first. The destructor does not run when a
    // constructor throws, which is why the descriptor is closed here by hand.
    const int error = errno;
    ::close(fd_);
    throw std::system_error(error, std::generic_category());
  }
  // open with O_RDONLY succeeds on a directory, so the refusal has to be made here rather than at
  // the first read.
  if (S_ISDIR(st.st_mode)) {
    ::close(fd_);
    throw std::system_error(EISDIR, std::generic_category());
  }
  size_ = static_cast<std::uint64_t>(st.st_size);
}

OpenFile::~OpenFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::shared_ptr<aws::BodySource> file_range_body(std::shared_ptr<OpenFile> file, std::uint64_t offset,
                                                 std::uint64_t length) {
  // The counter is shared by the read and rewind closures, which is what lets a second attempt
  // start again at offset. Capturing the file keeps the descriptor open while the body lives.
  auto position = std::make_shared<std::uint64_t>(0);
  auto body = std::make_shared<aws::BodySource>();
  body->length = length;
  body->read = [file, offset, length, position](char* buf, size_t len) -> size_t {
    const std::uint64_t left = length - *position;
    if (left == 0) return 0;
    const size_t want = static_cast<size_t>(std::min<std::uint64_t>(left, len));
    ssize_t n;
    do {
      n = ::pread(file->fd(), buf, want, static_cast<off_t>(offset + *position));
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return 0;  // a short body: the transport fails the request
    *position += static_cast<std::uint64_t>(n);
    return static_cast<size_t>(n);
  };
  body->rewind = [position] {
    *position = 0;
    return true;
  };
  return body;
}

std::string md5_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1) return {};
  return hex_lower(std::string_view(reinterpret_cast<const char*>(digest), length));
}

namespace {

// MD5 of the first size bytes of the file as lower-case hex (S3's ETag of a single PutObject);
// empty when the file cannot be read.
std::string file_md5_hex(const OpenFile& file, std::uint64_t size) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  if (!ctx || EVP_DigestInit_ex(ctx, EVP_md5(), nullptr) != 1) {
    EVP_MD_CTX_free(ctx);
    return {};
  }
  char buf[1 << 16];
  std::uint64_t done = 0;
  bool ok = true;
  while (ok && done < size) {
    const auto want = static_cast<size_t>(std::min<std::uint64_t>(sizeof buf, size - done));
    const ssize_t n = ::pread(file.fd(), buf, want, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    // n == 0 means the file became shorter than size; that ends the loop with no hash instead of
    // the hash of shorter content.
    ok = n > 0 && EVP_DigestUpdate(ctx, buf, static_cast<size_t>(n)) == 1;
    done += ok ? static_cast<std::uint64_t>(n) : 0;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  ok = ok && EVP_DigestFinal_ex(ctx, digest, &length) == 1;
  EVP_MD_CTX_free(ctx);
  return ok ? hex_lower(std::string_view(reinterpret_cast<const char*>(digest), length)) : std::string();
}

}  // namespace

bool answer_was_lost(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const aws::AwsError& e) {
    if (e.kind() == aws::AwsErrorKind::Response) return true;
    return e.request_sent() &&
           (e.kind() == aws::AwsErrorKind::TimedOut || e.kind() == aws::AwsErrorKind::DispatchFailure);
  } catch (...) {
    return false;
  }
}

Task<bool> stored_as_sent(const aws::ServiceClient& client, const std::string& bucket, const std::string& key,
                          std::uint64_t size, std::string_view etag) {
  aws::RestResponse head;
  std::exception_ptr failure = co_await capture(client.send(object_request("HEAD", bucket, key)), head);
  if (failure) co_return false;
  const std::string* length = head.header("content-length");
  if (!length || *length != std::to_string(size)) co_return false;
  if (etag.empty()) co_return true;
  const std::string* stored = head.header("etag");
  if (!stored) co_return false;
  // S3 sends the ETag in double quotes while etag comes without them, so a pair is cut off before
  // comparing.
  std::string_view text = *stored;
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  // A multipart ETag is only compared by its part count ("-3"), which is all we know of it.
  if (etag.front() == '-') co_return text.size() > etag.size() && text.substr(text.size() - etag.size()) == etag;
  co_return text == etag;
}

Task<void> put_local_file(const aws::ServiceClient& client, const std::string& bucket, const std::string& key,
                          const std::string& content_type, std::shared_ptr<OpenFile> file, std::uint64_t size) {
  if (size <= kSinglePutLimit) {
    aws::RestRequest r = object_request("PUT", bucket, key);
    if (!content_type.empty()) aws::set_header(r.headers, "content-type", content_type);
    r.stream = file_range_body(file, 0, size);
    std::exception_ptr failure = co_await capture(client.send(std::move(r)));
    if (!failure) co_return;
    // The request went out and its answer was lost: S3 may hold the object all the same.
    if (answer_was_lost(failure)) {
      // An empty hash means the file could not be read again. The HEAD is then skipped, because an
      // empty etag would make stored_as_sent compare the size alone.
      const std::string md5 = file_md5_hex(*file, size);
      bool stored = false;
      if (!md5.empty()) stored = co_await stored_as_sent(client, bucket, key, size, md5);
      if (stored) co_return;
    }
    std::rethrow_exception(failure);
  }
  const std::string upload_id = co_await begin_multipart(client, bucket, key, content_type);
  // Without an id no part could be sent and nothing could be aborted, so this stops before the
  // first part.
  if (upload_id.empty()) throw aws::AwsError(aws::AwsErrorKind::Response, "no upload id in the answer");
  const std::uint64_t part = multipart_part_size(size);
  std::vector<CompletedPart> parts;
  std::exception_ptr failure;
  for (std::uint64_t offset = 0; offset < size && !failure; offset += part) {
    // S3 numbers parts from 1: with a part size of 10, offset 20 gives part 3.
    const auto number = static_cast<std::int32_t>(offset / part + 1);
    std::string etag;
    failure = co_await capture(
        send_part(client, bucket, key, upload_id, number, {}, file_range_body(file, offset, std::min(part, size - offset))),
        etag);
    // Also reached after a failed part; its empty ETag is not sent, because the loop then ends and
    // finish_multipart is skipped.
    parts.push_back({std::move(etag), number});
  }
  if (!failure) {
    failure = co_await capture(finish_multipart(client, bucket, key, upload_id, parts));
    bool stored = false;
    if (failure && answer_was_lost(failure)) {
      const std::string part_count = "-" + std::to_string(parts.size());
      stored = co_await stored_as_sent(client, bucket, key, size, part_count);
    }
    if (stored) co_return;
  }
  if (failure) {
    // The abort's own outcome is dropped so that the caller sees the failure that led here. S3
    // keeps the parts of an unfinished upload until it is completed or aborted.
    co_await capture(abort_multipart(client, bucket, key, upload_id));
    std::rethrow_exception(failure);
  }
}

}  // namespace calderix::s3
