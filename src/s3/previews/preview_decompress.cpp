/*
 * Recognises gzip or Zstandard by the first bytes of a preview and expands it in memory; other
 * bytes are handed back unchanged. Both decoders append to one growing string through grow, which
 * leaves room for a single byte beyond the limit, so that producing this byte proves the content
 * too long. They report through Expanded, and decompress_preview_bytes turns that into either the
 * content or a sentence.
 */
#include "s3/previews/preview_decompress.hpp"

#include <fmt/format.h>
#include <zlib.h>
#include <zstd.h>

#include <memory>

#include "s3/s3_texts.hpp"

namespace calderix::s3 {

namespace {

constexpr std::size_t kChunk = 1 << 16;

struct Expanded {
  std::string out;
  std::string error;  // the decoder's text; empty on success
  bool over = false;  // more than the limit came out
};

// Grows out by up to one chunk, never past limit + 1 bytes in all.
std::size_t grow(std::string& out, std::size_t limit) {
  // Needs out.size() <= limit, which the callers keep by returning as soon as it is exceeded; room
  // is then at least 1. With limit 10 and empty output, room is 11.
  const std::size_t room = std::min(kChunk, limit + 1 - out.size());
  out.resize(out.size() + room);
  return room;
}

Expanded gunzip_first_member(const std::string& in, std::size_t limit) {
  Expanded r;
  z_stream z{};
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) {
    r.error = "the gzip decoder could not start";
    return r;
  }
  // Declared only after a successful start, and after z, so each later return ends the decoder
  // while z still exists.
  std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&z, inflateEnd);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  for (;;) {
    const std::size_t before = r.out.size();
    const std::size_t room = grow(r.out, limit);
    // Set again on each pass, because growing the string may have moved its buffer.
    z.next_out = reinterpret_cast<Bytef*>(r.out.data() + before);
    z.avail_out = static_cast<uInt>(room);
    const int rc = inflate(&z, Z_NO_FLUSH);
    r.out.resize(before + (room - z.avail_out));
    // Comes before the look at rc: a stream that ends on byte limit + 1 is still over.
    if (r.out.size() > limit) {
      r.over = true;
      return r;
    }
    if (rc == Z_STREAM_END) return r;
    // There is always output room, so no progress with no input left means the stream was cut.
    if (rc == Z_BUF_ERROR && z.avail_in == 0) {
      r.error = "unexpected end of file";
      return r;
    }
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      r.error = z.msg ? z.msg : "invalid gzip data";
      return r;
    }
  }
}

Expanded unzstd_frames(const std::string& in, std::size_t limit) {
  Expanded r;
  std::unique_ptr<ZSTD_DCtx, std::size_t (*)(ZSTD_DCtx*)> ctx(ZSTD_createDCtx(), ZSTD_freeDCtx);
  if (!ctx) {
    r.error = "could not allocate the decoder";
    return r;
  }
  ZSTD_inBuffer input{in.data(), in.size(), 0};
  std::size_t last = 0;
  // last is 0 once a frame is complete and flushed. Remaining input is then read as another frame,
  // so trailing bytes that are no frame fail the whole, whereas the gzip decoder ignores what
  // follows its first member.
  while (input.pos < input.size || last != 0) {
    const std::size_t before = r.out.size();
    const std::size_t room = grow(r.out, limit);
    ZSTD_outBuffer output{r.out.data() + before, room, 0};
    last = ZSTD_decompressStream(ctx.get(), &output, &input);
    r.out.resize(before + output.pos);
    if (ZSTD_isError(last)) {
      r.error = ZSTD_getErrorName(last);
      return r;
    }
    if (r.out.size() > limit) {
      r.over = true;
      return r;
    }
    // Spare output room shows that the decoder had nothing left to flush; if the room was filled,
    // another pass is needed first.
    if (input.pos == input.size && last != 0 && output.pos < room) {
      r.error = "incomplete frame: the stream ends inside a frame";
      return r;
    }
  }
  return r;
}

}  // namespace

std::variant<PreviewBytes, std::string> decompress_preview_bytes(std::string bytes, std::size_t limit) {
  // The cast matters where char is signed: 0x8B would otherwise compare as -117.
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (bytes.size() < 2) return PreviewBytes{std::move(bytes), PreviewCompression::none};
  std::string_view format;
  PreviewCompression code = PreviewCompression::none;
  Expanded r;
  if (at(0) == 0x1F && at(1) == 0x8B) {
    format = "gzip";
    code = PreviewCompression::gzip;
    r = gunzip_first_member(bytes, limit);
  } else if (bytes.size() >= 4 && at(0) == 0x28 && at(1) == 0xB5 && at(2) == 0x2F && at(3) == 0xFD) {
    format = "Zstandard";
    code = PreviewCompression::zstd;
    r = unzstd_frames(bytes, limit);
  } else {
    return PreviewBytes{std::move(bytes), PreviewCompression::none};
  }
  bytes = {};
  // Names the default limit, 268,435,456 / 1,048,576 = 256, even when the caller passed another.
  if (r.over) return fmt::format(fmt::runtime(texts::kExpandsTooFar), format, kExpansionLimit / (1024 * 1024));
  if (!r.error.empty()) return fmt::format(fmt::runtime(texts::kDecompressFailed), format, r.error);
  return PreviewBytes{std::move(r.out), code};
}

}  // namespace calderix::s3
