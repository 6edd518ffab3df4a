// Storing one local file as an object, read from disk while the request sends it: one
// PutObject up to kSinglePutLimit, a multipart upload above it (parts of multipart_part_size,
// aborted when a part or the completion fails). Memory stays flat whatever the file's size.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "aws/client.hpp"
#include "core/runtime.hpp"

namespace calderix::s3 {

inline constexpr std::uint64_t kSinglePutLimit = 64ull << 20;

// An open file, closed with the last owner.
class OpenFile {
 public:
  // Opens path for reading; throws std::system_error with the system's text on failure.
  explicit OpenFile(const std::string& path);
  ~OpenFile();
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  std::uint64_t size() const { return size_; }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

// A request body that reads [offset, offset + length) of the file; it can be sent again.
std::shared_ptr<aws::BodySource> file_range_body(std::shared_ptr<OpenFile> file, std::uint64_t offset,
                                                 std::uint64_t length);

// MD5 of the bytes as lower-case hex: S3's ETag of an object stored by one PutObject.
std::string md5_hex(std::string_view bytes);

// Whether a failed request went out and only its answer was lost (cut, or no answer in time
// after it was sent): what it asked for may have been done.
bool answer_was_lost(std::exception_ptr failure);

// Whether S3 holds key with this size and ETag (without quotes; "-N" compares only a multipart
// ETag's part count; empty compares the size alone), by HEAD. False when HEAD fails.
Task<bool> stored_as_sent(const aws::ServiceClient& client, const std::string& bucket, const std::string& key,
                          std::uint64_t size, std::string_view etag);

// Stores the first `size` bytes of the file under key (an empty content type sends none).
// When the last answer is lost, S3 is asked whether the object arrived whole before the upload
// is called failed. Failures throw aws::AwsError.
Task<void> put_local_file(const aws::ServiceClient& client, const std::string& bucket, const std::string& key,
                          const std::string& content_type, std::shared_ptr<OpenFile> file, std::uint64_t size);

}  // namespace calderix::s3
