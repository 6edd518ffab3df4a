// The multipart upload requests on one client, and the part size every upload of ours uses:
// max(5 MiB, ceil(size / 10,000)), so that no object needs more than 10,000 parts. Failures
// throw aws::AwsError; callers give them their own sentence.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "aws/client.hpp"
#include "core/runtime.hpp"

namespace calderix::s3 {

struct CompletedPart {
  std::string e_tag;
  std::int32_t part_number = 0;
};

inline constexpr std::uint64_t kMinPartSize = 5242880;  // also the largest body sent in one PutObject

std::uint64_t multipart_part_size(std::uint64_t size);

// The CompleteMultipartUpload document of the parts, in the order given.
std::string completion_document(const std::vector<CompletedPart>& parts);

// The upload id of a CreateMultipartUpload answer ("<InitiateMultipartUploadResult>"); "" when
// the answer is not XML or names none.
std::string upload_id_of(std::string_view answer);

// CreateMultipartUpload: the upload id, "" when the answer names none.
Task<std::string> begin_multipart(const aws::ServiceClient& client, const std::string& bucket, std::string_view key,
                                  const std::string& content_type);
// UploadPart with a body held in memory or streamed: the answer's ETag, "" when it has none.
Task<std::string> send_part(const aws::ServiceClient& client, const std::string& bucket, std::string_view key,
                            const std::string& upload_id, std::int32_t part_number, std::string body,
                            std::shared_ptr<aws::BodySource> stream = nullptr);
Task<void> finish_multipart(const aws::ServiceClient& client, const std::string& bucket, std::string_view key,
                            const std::string& upload_id, const std::vector<CompletedPart>& parts);
Task<void> abort_multipart(const aws::ServiceClient& client, const std::string& bucket, std::string_view key,
                           const std::string& upload_id);

// Awaits a request and hands back its failure instead of throwing, so that the caller can
// answer with its own sentence outside a catch block.
template <class T>
Task<std::exception_ptr> capture(Task<T> task, T& out) {
  try {
    out = co_await std::move(task);
  } catch (...) {
    co_return std::current_exception();
  }
  co_return nullptr;
}
// The same, dropping the value.
template <class T>
Task<std::exception_ptr> capture(Task<T> task) {
  try {
    co_await std::move(task);
  } catch (...) {
    co_return std::current_exception();
  }
  co_return nullptr;
}

}  // namespace calderix::s3
