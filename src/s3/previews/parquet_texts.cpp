/*
 * Holds the fixed sentences of the Parquet previews and builds those that name a size or a folder.
 * The constants are plain data: some are complete, others carry one {} that the code using them
 * must fill. The functions below fill their own sentence, each passing its byte count through
 * size_words so that sizes read alike everywhere. Nothing here keeps state, so calls may come in
 * any order.
 */
#include "s3/previews/parquet_texts.hpp"

#include <fmt/format.h>

#include <iterator>

namespace calderix::s3::parquet_texts {

// A const at namespace scope is normally private to its source file; the extern declarations in
// the header, included above, give these names external linkage, so the include has to stay.
const char kSessionExpired[] = "Parquet preview session expired. Reopen the file.";
const char kDownloadFailed[] = "Unable to download Parquet file.";
const char kCreateFailed[] = "Unable to create Parquet preview.";
const char kSaveFailed[] = "Unable to save Parquet preview.";
const char kReadFailed[] = "Unable to read Parquet preview.";
const char kDecompressFailed[] = "Unable to decompress Parquet preview.";
const char kSchemaFailed[] = "Unable to read Parquet schema.";
const char kTooManyJsonFields[] = "At most {} JSON columns can be shown";
const char kUnknownColumn[] = "Unknown column: {}";
const char kInvalidKeyPath[] = "Invalid JSON key path in {}";
const char kColumnExists[] = "A column named {} already exists";
const char kPageAtLeastOne[] = "Page must be at least 1";
const char kUnsupportedPageSize[] = "Unsupported page size";
const char kTooManyFilters[] = "At most {} filters are allowed";
const char kNotQueryable[] = "Column is not queryable: {}";
const char kValueNotAllowed[] = "Filter value is not allowed for {}";
const char kValueRequired[] = "Filter value is required for {}";
const char kTextFilterNeedsString[] = "Text filters require a string value";
const char kScalarOnly[] = "Filter values must be scalar";
const char kInitFailed[] = "Unable to initialize local Parquet queries.";
const char kCountFailed[] = "Unable to count Parquet rows.";
const char kInvalidCount[] = "Invalid row count";
const char kOffsetTooLarge[] = "Page offset is too large";
const char kRowsFailed[] = "Unable to query Parquet rows.";
const char kSerializeFailed[] = "Unable to serialize Parquet rows.";
// The 4 MiB is written into the sentence, not filled in, so the text must change along with the
// limit.
const char kPageTooLarge[] = "Parquet page exceeds the 4 MiB response limit.";
const char kQueryFailed[] = "Unable to query Parquet preview.";
const char kKeysFailed[] = "Unable to read JSON keys.";
const char kTooDeep[] = "This JSON is nested too deeply to expand further.";
const char kCancelled[] = "The Parquet preview was cancelled.";

std::string size_words(std::uint64_t bytes) {
  static constexpr const char* kUnits[] = {"B", "KB", "MB", "GB", "TB", "PB"};
  double value = static_cast<double>(bytes);
  std::size_t unit = 0;
  // Stops at the last unit, so huge counts stay in PB: 2^60 bytes gives "1024 PB". 1,536 bytes
  // divides once, to "1.5 KB".
  while (value >= 1024 && unit + 1 < std::size(kUnits)) {
    value /= 1024;
    ++unit;
  }
  std::string number = fmt::format("{:.1f}", value);
  // Drops a zero decimal, so 2,147,483,648 bytes reads "2 GB" and 0 reads "0 B".
  if (number.size() > 2 && number.ends_with(".0")) number.resize(number.size() - 2);
  return number + " " + kUnits[unit];
}

std::string too_large(std::uint64_t limit) {
  return fmt::format("This file is more than {}, the size limit for Parquet previews. Download it instead, or raise "
                     "the limit in Settings.",
                     size_words(limit));
}

std::string expands_too_far(std::uint64_t limit) {
  return fmt::format("This file expands to more than {}, the size limit for Parquet previews. Download it instead, "
                     "or raise the limit in Settings.",
                     size_words(limit));
}

std::string no_room(const std::filesystem::path& folder, std::uint64_t room) {
  return fmt::format("There is not enough free space in {} for this preview ({} can be used).", folder.string(),
                     size_words(room));
}

}  // namespace calderix::s3::parquet_texts
