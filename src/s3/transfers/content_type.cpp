/*
 * Maps a key or file name to a content type by its extension. The last real segment of the path is
 * found by walking back over the slashes, the text after its last dot is put in lower case, and a
 * binary search looks it up in a fixed table. A step that finds nothing ends in the same default
 * type, so callers get a usable value for whatever text they pass.
 */
#include "s3/transfers/content_type.hpp"

#include <algorithm>
#include <utility>

#include "core/text/ascii.hpp"

namespace calderix::s3 {

namespace {

// Sorted by extension for the binary search below.
constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
    {"7z", "application/x-7z-compressed"}, {"avif", "image/avif"}, {"bmp", "image/bmp"}, {"bz2", "application/x-bzip2"},
    {"css", "text/css"}, {"csv", "text/csv"}, {"doc", "application/msword"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"}, {"gif", "image/gif"},
    {"gz", "application/gzip"}, {"htm", "text/html"}, {"html", "text/html"}, {"ico", "image/x-icon"},
    {"jpeg", "image/jpeg"}, {"jpg", "image/jpeg"}, {"js", "text/javascript"}, {"json", "application/json"},
    {"jsonl", "application/jsonl"}, {"log", "text/plain"}, {"md", "text/markdown"}, {"mjs", "text/javascript"},
    {"mov", "video/quicktime"}, {"mp3", "audio/mpeg"}, {"mp4", "video/mp4"}, {"parquet", "application/vnd.apache.parquet"},
    {"pdf", "application/pdf"}, {"png", "image/png"}, {"ppt", "application/vnd.ms-powerpoint"},
    {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"}, {"svg", "image/svg+xml"},
    {"tar", "application/x-tar"}, {"tif", "image/tiff"}, {"tiff", "image/tiff"}, {"ts", "video/mp2t"},
    {"tsv", "text/tab-separated-values"}, {"txt", "text/plain"}, {"wasm", "application/wasm"}, {"wav", "audio/wav"},
    {"webm", "video/webm"}, {"webp", "image/webp"}, {"xls", "application/vnd.ms-excel"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"}, {"xml", "text/xml"},
    {"yaml", "application/yaml"}, {"yml", "application/yaml"}, {"zip", "application/zip"}, {"zst", "application/zstd"},
};

}  // namespace

std::string guess_content_type(std::string_view key) {
  constexpr std::string_view kDefault = "application/octet-stream";
  std::string_view segment;
  std::size_t end = key.size();
  // The guard keeps end - 1 from wrapping below zero. With "a/b.txt/" the first round sees the
  // empty text after the last slash and moves end to 7; the second finds "b.txt". A lone "/"
  // leaves segment empty.
  while (end > 0) {
    const auto slash = key.rfind('/', end - 1);
    const std::size_t begin = slash == std::string_view::npos ? 0 : slash + 1;
    const std::string_view s = key.substr(begin, end - begin);
    if (!s.empty() && s != ".") {
      segment = s;
      break;
    }
    if (slash == std::string_view::npos) break;
    end = slash;
  }
  const auto dot = segment.rfind('.');
  if (segment.empty() || segment == ".." || dot == std::string_view::npos || dot == 0) return std::string(kDefault);
  // The last dot counts: "app.TAR.GZ" gives "gz". A name ending in a dot gives an empty text,
  // which matches no entry.
  const std::string ext = ascii_lower(segment.substr(dot + 1));
  auto it = std::lower_bound(std::begin(kTypes), std::end(kTypes), ext,
                             [](const auto& entry, const std::string& e) { return entry.first < e; });
  // lower_bound gives the first entry not less than ext, which need not be equal: "jpe" lands on
  // "jpeg".
  if (it == std::end(kTypes) || it->first != ext) return std::string(kDefault);
  return std::string(it->second);
}

}  // namespace calderix::s3
