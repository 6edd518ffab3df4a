#include "s3/previews/parquet_schema.hpp"

#include <sys/statvfs.h>

#include <algorithm>
#include <fstream>

#include "core/text/ascii.hpp"
#include "core/text/utf8.hpp"
#include "s3/previews/layer_expand.hpp"
#include "s3/previews/local_duckdb.hpp"
#include "s3/previews/parquet_texts.hpp"

namespace calderix::s3 {

namespace {

std::string too_far(const ParquetLimits& limits, std::uint64_t cap, const std::filesystem::path& folder,
                    std::uint64_t room) {
  if (cap >= limits.bytes) return parquet_texts::expands_too_far(limits.bytes);
  return parquet_texts::no_room(folder, room);
}

}  // namespace

std::uint64_t preview_room(const std::filesystem::path& folder, const ParquetLimits& limits) {
  struct statvfs st {};
  if (::statvfs(folder.c_str(), &st) != 0) return 0;
  const std::uint64_t free = std::uint64_t{st.f_bavail} * std::uint64_t{st.f_frsize};
  return free > limits.keep_free ? free - limits.keep_free : 0;
}

std::variant<DecodedDownload, std::string> decompress_parquet_download(std::unique_ptr<TempFile> file,
                                                                       ParquetSessionStore& store,
                                                                       const ParquetLimits& limits,
                                                                       const std::atomic<bool>* cancel) {
  std::ifstream in(file->path(), std::ios::binary);
  unsigned char head[4] = {};
  if (!in) return std::string(parquet_texts::kReadFailed);
  in.read(reinterpret_cast<char*>(head), 4);
  const auto got = in.gcount();
  if (in.bad()) return std::string(parquet_texts::kReadFailed);
  std::string layer;
  if (got >= 2 && head[0] == 0x1F && head[1] == 0x8B) layer = "gzip";
  else if (got == 4 && head[0] == 0x28 && head[1] == 0xB5 && head[2] == 0x2F && head[3] == 0xFD) layer = "zstd";
  else return DecodedDownload{std::move(file), "none"};
  in.clear();
  in.seekg(0);
  if (!in) return std::string(parquet_texts::kReadFailed);
  std::unique_ptr<TempFile> decoded = store.new_file();
  if (!decoded) return std::string(parquet_texts::kCreateFailed);
  const std::filesystem::path folder = decoded->path().parent_path();
  const std::uint64_t room = preview_room(folder, limits);
  if (room == 0) return parquet_texts::no_room(folder, 0);
  const std::uint64_t cap = std::min(limits.bytes, room);
  std::ofstream out(decoded->path(), std::ios::binary | std::ios::trunc);
  const Expansion how = out ? expand_layer(in, out, layer, cap, cancel) : Expansion::failed;
  out.close();
  if (how == Expansion::cancelled) return std::string(parquet_texts::kCancelled);
  if (how == Expansion::over_limit) return too_far(limits, cap, folder, room);
  if (how != Expansion::done || !out) return std::string(parquet_texts::kDecompressFailed);
  file.reset();
  return DecodedDownload{std::move(decoded), layer};
}

bool is_queryable_column_type(std::string_view data_type) {
  const std::string upper = ascii_upper(data_type);
  for (std::string_view word : {"BLOB", "BIT", "STRUCT", "MAP", "UNION", "["}) {
    if (upper.find(word) != std::string::npos) return false;
  }
  return true;
}

ParquetColumn map_describe_row(std::string name, std::string type, std::string_view null_flag) {
  ParquetColumn column;
  column.name = std::move(name);
  column.queryable = is_queryable_column_type(type);
  column.dataType = std::move(type);
  column.nullable = null_flag == "YES";
  return column;
}

std::optional<std::vector<ParquetColumn>> describe_parquet_schema(const std::string& path) {
  auto db = LocalDuckDb::open(path);
  if (!db) return std::nullopt;
  return describe_parquet_schema(*db, path);
}

std::optional<std::vector<ParquetColumn>> describe_parquet_schema(LocalDuckDb& db, const std::string& path) {
  std::vector<ParquetColumn> columns;
  bool readable = true;
  const bool ran = db.query("DESCRIBE SELECT * FROM read_parquet(?)", {SqlValue::of_text(repair_utf8(path))},
                             [&](const std::vector<std::optional<std::string>>& row) {
                               if (row.size() < 3 || !row[0] || !row[1] || !row[2]) {
                                 readable = false;
                                 return false;
                               }
                               columns.push_back(map_describe_row(*row[0], *row[1], *row[2]));
                               return true;
                             });
  if (!ran || !readable) return std::nullopt;
  return columns;
}

}  // namespace calderix::s3
