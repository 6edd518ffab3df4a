#include "s3/transfers/file_upload.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "aws/aws_error.hpp"
#include "s3/s3_requests.hpp"
#include "s3/transfers/multipart.hpp"

namespace calderix::s3 {

OpenFile::OpenFile(const std::string& path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) throw std::system_error(errno, std::generic_category());
  struct stat st{};
  if (::fstat(fd_, &st) != 0) {
    const int error = errno;
    ::close(fd_);
    throw std::system_error(error, std::generic_category());
  }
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

Task<void> put_local_file(const aws::ServiceClient& client, const std::string& bucket, const std::string& key,
                          const std::string& content_type, std::shared_ptr<OpenFile> file, std::uint64_t size) {
  if (size <= kSinglePutLimit) {
    aws::RestRequest r = object_request("PUT", bucket, key);
    if (!content_type.empty()) aws::set_header(r.headers, "content-type", content_type);
    r.stream = file_range_body(std::move(file), 0, size);
    co_await client.send(std::move(r));
    co_return;
  }
  const std::string upload_id = co_await begin_multipart(client, bucket, key, content_type);
  if (upload_id.empty()) throw aws::AwsError(aws::AwsErrorKind::Response, "no upload id in the answer");
  const std::uint64_t part = multipart_part_size(size);
  std::vector<CompletedPart> parts;
  std::exception_ptr failure;
  for (std::uint64_t offset = 0; offset < size && !failure; offset += part) {
    const auto number = static_cast<std::int32_t>(offset / part + 1);
    std::string etag;
    failure = co_await capture(
        send_part(client, bucket, key, upload_id, number, {}, file_range_body(file, offset, std::min(part, size - offset))),
        etag);
    parts.push_back({std::move(etag), number});
  }
  if (!failure) failure = co_await capture(finish_multipart(client, bucket, key, upload_id, parts));
  if (failure) {
    co_await capture(abort_multipart(client, bucket, key, upload_id));
    std::rethrow_exception(failure);
  }
}

}  // namespace calderix::s3
