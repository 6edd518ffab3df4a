#include "s3/previews/parquet_schema.hpp"

#include <zlib.h>
#include <zstd.h>

#include <fstream>

#include "core/text/ascii.hpp"
#include "core/text/utf8.hpp"
#include "s3/previews/local_duckdb.hpp"
#include "s3/previews/parquet_texts.hpp"

namespace calderix::s3 {

namespace {

constexpr std::size_t kBlock = 1 << 16;

bool gunzip_file(std::ifstream& in, std::ofstream& out) {
  z_stream z{};
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return false;
  std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&z, inflateEnd);
  std::string input(kBlock, '\0'), output(kBlock, '\0');
  for (;;) {
    in.read(input.data(), static_cast<std::streamsize>(input.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got == 0) return false;  // the stream ended inside the first member
    z.next_in = reinterpret_cast<Bytef*>(input.data());
    z.avail_in = static_cast<uInt>(got);
    while (z.avail_in > 0) {
      z.next_out = reinterpret_cast<Bytef*>(output.data());
      z.avail_out = static_cast<uInt>(output.size());
      const int rc = inflate(&z, Z_NO_FLUSH);
      out.write(output.data(), static_cast<std::streamsize>(output.size() - z.avail_out));
      if (!out) return false;
      if (rc == Z_STREAM_END) return true;
      if (rc != Z_OK && rc != Z_BUF_ERROR) return false;
      if (rc == Z_BUF_ERROR && z.avail_out != 0) break;
    }
  }
}

bool unzstd_file(std::ifstream& in, std::ofstream& out) {
  std::unique_ptr<ZSTD_DCtx, std::size_t (*)(ZSTD_DCtx*)> ctx(ZSTD_createDCtx(), ZSTD_freeDCtx);
  if (!ctx) return false;
  std::string input(ZSTD_DStreamInSize(), '\0'), output(ZSTD_DStreamOutSize(), '\0');
  std::size_t last = 1;
  for (;;) {
    in.read(input.data(), static_cast<std::streamsize>(input.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got == 0) return last == 0;
    ZSTD_inBuffer buffer{input.data(), got, 0};
    while (buffer.pos < buffer.size) {
      ZSTD_outBuffer o{output.data(), output.size(), 0};
      last = ZSTD_decompressStream(ctx.get(), &o, &buffer);
      if (ZSTD_isError(last)) return false;
      out.write(output.data(), static_cast<std::streamsize>(o.pos));
      if (!out) return false;
    }
  }
}

}  // namespace

std::variant<DecodedDownload, std::string> decompress_parquet_download(std::unique_ptr<TempFile> file,
                                                                       ParquetSessionStore& store) {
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
  std::ofstream out(decoded->path(), std::ios::binary | std::ios::trunc);
  const bool ok = out && (layer == "gzip" ? gunzip_file(in, out) : unzstd_file(in, out));
  out.close();
  if (!ok || !out) return std::string(parquet_texts::kDecompressFailed);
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
