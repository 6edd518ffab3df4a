// The sentences of the Parquet previews. None carries the AWS error or the engine's message.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace calderix::s3::parquet_texts {

extern const char kSessionExpired[];
extern const char kDownloadFailed[];
extern const char kCreateFailed[];
extern const char kSaveFailed[];
extern const char kReadFailed[];
extern const char kDecompressFailed[];
extern const char kSchemaFailed[];
extern const char kTooManyJsonFields[];   // {} = 200
extern const char kUnknownColumn[];
extern const char kInvalidKeyPath[];
extern const char kColumnExists[];
extern const char kPageAtLeastOne[];
extern const char kUnsupportedPageSize[];
extern const char kTooManyFilters[];      // {} = 12
extern const char kNotQueryable[];
extern const char kValueNotAllowed[];
extern const char kValueRequired[];
extern const char kTextFilterNeedsString[];
extern const char kScalarOnly[];
extern const char kInitFailed[];
extern const char kCountFailed[];
extern const char kInvalidCount[];
extern const char kOffsetTooLarge[];
extern const char kRowsFailed[];
extern const char kSerializeFailed[];
extern const char kPageTooLarge[];
extern const char kQueryFailed[];
extern const char kKeysFailed[];
extern const char kTooDeep[];
extern const char kCancelled[];

// "2 GB", "264 KB", "30.5 GB": sizes as the pages write them (units of 1,024).
std::string size_words(std::uint64_t bytes);
// The download passed the limit: "This file is more than 2 GB, …".
std::string too_large(std::uint64_t limit);
// A layer expands past the limit.
std::string expands_too_far(std::uint64_t limit);
// The file system of the preview folder has too little room left.
std::string no_room(const std::filesystem::path& folder, std::uint64_t room);

}  // namespace calderix::s3::parquet_texts
