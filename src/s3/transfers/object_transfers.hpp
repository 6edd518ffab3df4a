// Moving one object's bytes between S3 and the computer: a download streamed into a local
// file (through a temporary file beside it, renamed when complete, so a failed download leaves
// an existing file whole), and the uploads the pages drive from memory: one PutObject, or a
// multipart upload one request at a time. Failures throw UserError with the command's sentence.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/runtime.hpp"

namespace calderix::s3 {

struct CompletedPart {
  std::string e_tag;
  std::int32_t part_number = 0;
};

Task<void> download_file_to_path(std::string profile, std::string bucket, std::string key, std::string path);

Task<bool> upload_file(std::string profile, std::string bucket, std::string key, std::vector<std::uint8_t> body,
                       std::string content_type);
Task<std::string> create_multipart_upload(std::string profile, std::string bucket, std::string key,
                                          std::string content_type);
Task<std::string> upload_part(std::string profile, std::string bucket, std::string key, std::string upload_id,
                              std::int32_t part_number, std::vector<std::uint8_t> body);
Task<bool> complete_multipart_upload(std::string profile, std::string bucket, std::string key, std::string upload_id,
                                     std::vector<CompletedPart> parts);
Task<bool> abort_multipart_upload(std::string profile, std::string bucket, std::string key, std::string upload_id);

// The type sent with an upload: the caller's unless it is empty or exactly
// "application/octet-stream", else the one the key's extension gives.
std::string upload_content_type(std::string_view given, std::string_view key);

// The CompleteMultipartUpload document of the parts, in the order given.
std::string completion_document(const std::vector<CompletedPart>& parts);

}  // namespace calderix::s3
