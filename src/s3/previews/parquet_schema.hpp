// Reading a downloaded Parquet object: the optional gzip or Zstandard layer around it is
// removed file to file, and its schema is read with DESCRIBE through a locked-down local
// database. Both block; the commands run them on the blocking pool.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "s3/previews/layer_expand.hpp"
#include "s3/previews/local_duckdb.hpp"
#include "s3/previews/parquet_session_store.hpp"

namespace calderix::s3 {

// What a preview may take: the download and each expanded layer are at most `bytes` long, and
// neither fills the file system of the preview folder past `keep_free` bytes of free room.
struct ParquetLimits {
  static constexpr std::uint64_t kDefaultBytes = std::uint64_t{2} << 30;  // "2 GB" to the user
  std::uint64_t bytes = kDefaultBytes;
  std::uint64_t keep_free = std::uint64_t{256} << 20;
};

// The free room of the file system that holds `folder`, less what must stay free; 0 when none is
// left or it cannot be told.
std::uint64_t preview_room(const std::filesystem::path& folder, const ParquetLimits& limits);

struct DecodedDownload {
  std::unique_ptr<TempFile> file;
  std::string layer;  // "none", "gzip" or "zstd"
};

// The file itself when it carries no layer, else a new file with the decoded data (the first
// gzip member; every Zstandard frame). The downloaded file is gone afterwards unless it is the
// answer. A failure answers its sentence and leaves no file behind.
// The decoded file is bounded by the limits (the sentence says which bound was met) and the
// decoding stops when `cancel` is set.
std::variant<DecodedDownload, std::string> decompress_parquet_download(std::unique_ptr<TempFile> file,
                                                                       ParquetSessionStore& store,
                                                                       const ParquetLimits& limits = {},
                                                                       const std::atomic<bool>* cancel = nullptr);

// The columns of the file in schema order, or none when DuckDB cannot read it as Parquet: on a
// database opened for this alone, or on one already open over the file.
std::optional<std::vector<ParquetColumn>> describe_parquet_schema(const std::string& path);
std::optional<std::vector<ParquetColumn>> describe_parquet_schema(LocalDuckDb& db, const std::string& path);

// One DESCRIBE row (name, type, null flag) as a column of the preview.
ParquetColumn map_describe_row(std::string name, std::string type, std::string_view null_flag);

// Columns that may be sorted and filtered: not BLOB, BIT, STRUCT, MAP, UNION or a list.
bool is_queryable_column_type(std::string_view data_type);

}  // namespace calderix::s3
