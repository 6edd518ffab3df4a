// What S3 knows about one object and its content: metadata, existence, the whole text, a
// bounded preview (expanded when it is gzip or Zstandard) and presigned download links.
// Failures throw UserError with the command's sentence.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "core/json/json_fwd.hpp"
#include "core/runtime.hpp"

namespace calderix::s3 {

// The user metadata and "Last-Modified" as one map of texts.
Task<Json> head_object(std::string profile, std::string bucket, std::string key);
// S3ObjectEntry of the object, or null when S3 answers 404.
Task<Json> stat_object(std::string profile, std::string bucket, std::string key);
// The whole object as UTF-8 text; objects above 100 MB are refused.
Task<Json> get_file_content(std::string profile, std::string bucket, std::string key);
// The preview answer: one code byte (PreviewCompression) and the preview bytes, as a binary value.
Task<Json> get_file_preview(std::string profile, std::string bucket, std::string key,
                            std::optional<std::uint64_t> max_bytes);
// A presigned GET link that downloads the object under its file name.
Task<Json> get_signed_url(std::string profile, std::string bucket, std::string key, std::uint64_t expires_in);

// The Content-Disposition of a download link: the file name quoted with '"' and '\' escaped,
// and its UTF-8 form in filename* (RFC 6266).
std::string attachment_disposition(std::string_view file_name);

// The text of strictly decoded UTF-8 or the sentence's detail for the first bad sequence.
std::optional<std::string> utf8_problem(std::string_view bytes);

inline constexpr std::chrono::seconds kDefaultLinkLifetime{3600};
inline constexpr std::chrono::seconds kLongestLinkLifetime{604800};

}  // namespace calderix::s3
