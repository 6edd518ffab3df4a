/*
 * Decompresses one Kafka record batch into a string, with a cap on the output size. The codec
 * number selects a decoder, and each one grows the output as needed and returns false on damaged
 * or truncated input or when the limit is passed. On false the output may hold partial data and
 * must not be used. LZ4 and zstd reuse a context per thread, while gzip sets up its stream for
 * each call and snappy needs none.
 */
#include "kafka/batch_decompress.hpp"

#include <lz4frame.h>
#include <snappy-c.h>
#include <zlib.h>
#include <zstd.h>

#include <memory>

namespace calderix::kafka {

namespace {

constexpr std::size_t kChunk = 64 * 1024;

// Appends up to `room` more bytes; false when the output would pass the limit.
bool grow(std::string& out, std::size_t used, std::size_t limit) {
  // The streaming decoders pass limit + 1, so that one byte too many can be seen. With a limit of
  // 100 the buffer may reach 101 bytes: 100 used is accepted, 101 is refused.
  if (used >= limit) return false;
  out.resize(std::min(limit, used + kChunk));
  return true;
}

bool gunzip(std::string_view in, std::size_t limit, std::string& out) {
  z_stream z{};
  // 15 is the largest window, and adding 32 makes zlib detect a gzip or zlib header by itself.
  if (inflateInit2(&z, 15 + 32) != Z_OK) return false;
  // Set only after a successful init; from here on each return ends the stream.
  std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&z, inflateEnd);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  std::size_t used = 0;
  for (;;) {
    if (used == out.size() && !grow(out, used, limit + 1)) return false;
    z.next_out = reinterpret_cast<Bytef*>(out.data() + used);
    z.avail_out = static_cast<uInt>(out.size() - used);
    int rc = inflate(&z, Z_NO_FLUSH);
    used = out.size() - z.avail_out;
    if (used > limit) return false;
    if (rc == Z_STREAM_END) break;
    if (rc != Z_OK && rc != Z_BUF_ERROR) return false;
    // Z_BUF_ERROR means no progress was possible. With input left it only needs more room, which
    // the next round provides.
    if (rc == Z_BUF_ERROR && z.avail_in == 0) return false;  // truncated
  }
  // Cuts off the part of the last chunk that was never written.
  out.resize(used);
  return true;
}

bool snappy_block(std::string_view in, std::string& out, std::size_t limit) {
  std::size_t size = 0;
  if (snappy_uncompressed_length(in.data(), in.size(), &size) != SNAPPY_OK) return false;
  // The room left, without wrapping below zero: a limit of 100 with 30 bytes present leaves 70.
  // Testing before the resize means an oversized declared length allocates nothing.
  if (size > limit - std::min(limit, out.size())) return false;
  std::size_t at = out.size();
  out.resize(at + size);
  std::size_t written = size;
  if (snappy_uncompress(in.data(), in.size(), out.data() + at, &written) != SNAPPY_OK || written != size) return false;
  return true;
}

bool unsnappy(std::string_view in, std::size_t limit, std::string& out) {
  // The length is given because the marker ends in a zero byte, which a plain literal would lose.
  static constexpr std::string_view kXerial("\x82SNAPPY\0", 8);
  if (in.substr(0, 8) != kXerial) return snappy_block(in, out, limit);
  if (in.size() < 16) return false;
  std::size_t at = 16;  // magic, version, compatible version
  while (at < in.size()) {
    if (in.size() - at < 4) return false;
    std::uint32_t n = 0;
    // The block length is big-endian: bytes 0, 0, 1, 0 give 256.
    for (int i = 0; i < 4; ++i) n = (n << 8) | static_cast<unsigned char>(in[at + i]);
    at += 4;
    // Compared with what is left rather than by adding to at, so a huge length cannot overflow the
    // sum.
    if (n > in.size() - at) return false;
    if (!snappy_block(in.substr(at, n), out, limit)) return false;
    at += n;
  }
  return true;
}

// One decompression context per thread, reset before each use: a read decodes many batches.
LZ4F_dctx* lz4_context() {
  struct Holder {
    LZ4F_dctx* ctx = nullptr;
    Holder() {
      // A failed creation leaves null, which makes unlz4 return false.
      if (LZ4F_isError(LZ4F_createDecompressionContext(&ctx, LZ4F_VERSION))) ctx = nullptr;
    }
    ~Holder() {
      if (ctx) LZ4F_freeDecompressionContext(ctx);
    }
  };
  thread_local Holder holder;
  // An earlier batch that failed may have left the context in the middle of a frame.
  if (holder.ctx) LZ4F_resetDecompressionContext(holder.ctx);
  return holder.ctx;
}

ZSTD_DCtx* zstd_context() {
  thread_local std::unique_ptr<ZSTD_DCtx, std::size_t (*)(ZSTD_DCtx*)> ctx(ZSTD_createDCtx(), ZSTD_freeDCtx);
  if (ctx) ZSTD_DCtx_reset(ctx.get(), ZSTD_reset_session_only);
  return ctx.get();
}

// The output's first size: the frame's own content size when it declares one (never above the
// limit + 1, so a lying header costs nothing), else one chunk.
std::size_t first_size(unsigned long long declared, std::size_t limit) {
  if (declared == 0 || declared > limit) return std::min(limit + 1, kChunk);
  // One byte more than declared: a frame of 500 bytes gets 501, so the buffer is not full when the
  // data ends and no growth is needed to finish.
  return static_cast<std::size_t>(declared) + 1;
}

bool unlz4(std::string_view in, std::size_t limit, std::string& out) {
  LZ4F_dctx* ctx = lz4_context();
  if (!ctx) return false;
  std::size_t used = 0, at = 0;
  std::size_t hint = 1;
  {
    LZ4F_frameInfo_t info{};
    std::size_t src = in.size();
    // The return value is 0 once a frame is complete, otherwise a guess at the next input size;
    // the loop uses only the zero. src comes back as the header's length, so decoding starts after
    // it.
    hint = LZ4F_getFrameInfo(ctx, &info, in.data(), &src);
    if (LZ4F_isError(hint)) return false;
    at = src;
    out.resize(first_size(info.contentSize, limit));
  }
  while (hint != 0) {
    if (at == in.size()) return false;  // truncated frame
    if (used == out.size() && !grow(out, used, limit + 1)) return false;
    // Both go in as the space or input available and come back as the bytes written and read.
    std::size_t dst = out.size() - used, src = in.size() - at;
    hint = LZ4F_decompress(ctx, out.data() + used, &dst, in.data() + at, &src, nullptr);
    if (LZ4F_isError(hint)) return false;
    used += dst;
    at += src;
    if (used > limit) return false;
  }
  out.resize(used);
  return true;
}

bool unzstd(std::string_view in, std::size_t limit, std::string& out) {
  ZSTD_DCtx* ctx = zstd_context();
  if (!ctx) return false;
  const auto declared = ZSTD_getFrameContentSize(in.data(), in.size());
  // An unknown or unreadable size is passed as 0, which starts with one chunk. A bad header is
  // then reported by the decoder itself.
  out.resize(first_size(declared == ZSTD_CONTENTSIZE_UNKNOWN || declared == ZSTD_CONTENTSIZE_ERROR ? 0 : declared, limit));
  std::size_t used = 0;
  ZSTD_inBuffer input{in.data(), in.size(), 0};
  // Starts at 1 so that empty input enters the loop and fails, instead of passing as an empty
  // result.
  std::size_t last = 1;
  // A finished frame sets last to 0, but remaining input keeps the loop going, so frames placed
  // back to back are all decoded.
  while (input.pos < input.size || last != 0) {
    if (used == out.size() && !grow(out, used, limit + 1)) return false;
    ZSTD_outBuffer output{out.data() + used, out.size() - used, 0};
    std::size_t before = input.pos;
    last = ZSTD_decompressStream(ctx, &output, &input);
    if (ZSTD_isError(last)) return false;
    used += output.pos;
    if (used > limit) return false;
    // The frame is unfinished, nothing was read and there was still room to write, so another
    // round could not help: the input is truncated.
    if (last != 0 && input.pos == input.size && output.pos < output.size && before == input.pos) return false;
  }
  out.resize(used);
  return true;
}

}  // namespace

bool decompress_batch(int codec, std::string_view in, std::size_t limit, std::string& out) {
  // Needed because snappy_block appends and counts what is already there against the limit.
  out.clear();
  switch (codec) {
    case 1: return gunzip(in, limit, out);
    case 2: return unsnappy(in, limit, out);
    case 3: return unlz4(in, limit, out);
    case 4: return unzstd(in, limit, out);
    // This includes 0, Kafka's number for no compression, so a caller must handle such batches
    // itself.
    default: return false;
  }
}

}  // namespace calderix::kafka
