// Moving one object's bytes between S3 and the computer: a download streamed into a local
// file (through a temporary file beside it, renamed when complete, so a failed download leaves
// an existing file whole), and the uploads the pages drive from memory: one PutObject, or a
// multipart upload one request at a time. Failures throw UserError with the command's sentence.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "aws/client.hpp"
#include "core/runtime.hpp"
#include "s3/transfers/multipart.hpp"

namespace calderix::s3 {

// A download that failed: where, and the detail its sentence carries (the system's text, the
// kind of request failure, or what happened to a body that broke off).
struct DownloadError : std::runtime_error {
  enum class Stage { Create, Write, Stream, Get };
  DownloadError(Stage stage, std::string detail, bool whole = false);
  Stage stage;
  std::string detail;
  bool whole = false;  // detail is the whole sentence (a fault every feature names alike)
};

// The object's body into path through a temporary file beside it; throws DownloadError.
Task<void> download_to_file(const aws::ServiceClient& client, const std::string& bucket, const std::string& key,
                            const std::string& path);

Task<void> download_file_to_path(std::string profile, std::string bucket, std::string key, std::string path);

Task<bool> upload_file(std::string profile, std::string bucket, std::string key, std::string body,
                       std::string content_type);
Task<std::string> create_multipart_upload(std::string profile, std::string bucket, std::string key,
                                          std::string content_type);
Task<std::string> upload_part(std::string profile, std::string bucket, std::string key, std::string upload_id,
                              std::int32_t part_number, std::string body);
Task<bool> complete_multipart_upload(std::string profile, std::string bucket, std::string key, std::string upload_id,
                                     std::vector<CompletedPart> parts);
Task<bool> abort_multipart_upload(std::string profile, std::string bucket, std::string key, std::string upload_id);

// The type sent with an upload: the caller's unless it is empty or exactly
// "application/octet-stream", else the one the key's extension gives.
std::string upload_content_type(std::string_view given, std::string_view key);

}  // namespace calderix::s3
