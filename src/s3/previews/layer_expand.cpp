#include "s3/previews/layer_expand.hpp"

#include <zlib.h>
#include <zstd.h>

#include <istream>
#include <memory>
#include <ostream>
#include <string>

namespace calderix::s3 {

namespace {

constexpr std::size_t kLayerBlock = 1 << 16;

bool layer_stopped(const std::atomic<bool>* cancel) { return cancel && cancel->load(std::memory_order_relaxed); }

// Writes a piece of output unless it would take the total past the limit.
struct BoundedOut {
  std::ostream& out;
  std::uint64_t limit;
  std::uint64_t written = 0;
  bool over = false;
  bool put(const char* data, std::size_t n) {
    if (n > limit - written) {
      over = true;
      return false;
    }
    out.write(data, static_cast<std::streamsize>(n));
    written += n;
    return static_cast<bool>(out);
  }
};

Expansion gunzip_stream(std::istream& in, BoundedOut& out, const std::atomic<bool>* cancel) {
  z_stream z{};
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return Expansion::failed;
  std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&z, inflateEnd);
  std::string input(kLayerBlock, '\0'), output(kLayerBlock, '\0');
  for (;;) {
    if (layer_stopped(cancel)) return Expansion::cancelled;
    in.read(input.data(), static_cast<std::streamsize>(input.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got == 0) return Expansion::failed;  // the stream ended inside the first member
    z.next_in = reinterpret_cast<Bytef*>(input.data());
    z.avail_in = static_cast<uInt>(got);
    for (;;) {
      if (layer_stopped(cancel)) return Expansion::cancelled;
      z.next_out = reinterpret_cast<Bytef*>(output.data());
      z.avail_out = static_cast<uInt>(output.size());
      const int rc = inflate(&z, Z_NO_FLUSH);
      if (rc != Z_OK && rc != Z_BUF_ERROR && rc != Z_STREAM_END) return Expansion::failed;
      if (!out.put(output.data(), output.size() - z.avail_out)) return out.over ? Expansion::over_limit : Expansion::failed;
      if (rc == Z_STREAM_END) return Expansion::done;
      // A full output buffer may leave more to come from the input already taken.
      if (z.avail_out != 0 && (z.avail_in == 0 || rc == Z_BUF_ERROR)) break;
    }
  }
}

Expansion unzstd_stream(std::istream& in, BoundedOut& out, const std::atomic<bool>* cancel) {
  std::unique_ptr<ZSTD_DCtx, std::size_t (*)(ZSTD_DCtx*)> ctx(ZSTD_createDCtx(), ZSTD_freeDCtx);
  if (!ctx) return Expansion::failed;
  std::string input(ZSTD_DStreamInSize(), '\0'), output(ZSTD_DStreamOutSize(), '\0');
  std::size_t last = 1;
  for (;;) {
    if (layer_stopped(cancel)) return Expansion::cancelled;
    in.read(input.data(), static_cast<std::streamsize>(input.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got == 0) {
      if (last == 0) return Expansion::done;
      // The input is read; what the decoder still holds comes out without more of it.
      for (;;) {
        if (layer_stopped(cancel)) return Expansion::cancelled;
        ZSTD_inBuffer none{nullptr, 0, 0};
        ZSTD_outBuffer o{output.data(), output.size(), 0};
        last = ZSTD_decompressStream(ctx.get(), &o, &none);
        if (ZSTD_isError(last)) return Expansion::failed;
        if (!out.put(output.data(), o.pos)) return out.over ? Expansion::over_limit : Expansion::failed;
        if (last == 0) return Expansion::done;
        if (o.pos < o.size) return Expansion::failed;  // the stream ends inside a frame
      }
    }
    ZSTD_inBuffer buffer{input.data(), got, 0};
    // Also after the input is taken while the output buffer came back full: the decoder may
    // hold more of this block.
    for (bool full = true; buffer.pos < buffer.size || full;) {
      if (layer_stopped(cancel)) return Expansion::cancelled;
      ZSTD_outBuffer o{output.data(), output.size(), 0};
      last = ZSTD_decompressStream(ctx.get(), &o, &buffer);
      if (ZSTD_isError(last)) return Expansion::failed;
      if (!out.put(output.data(), o.pos)) return out.over ? Expansion::over_limit : Expansion::failed;
      full = o.pos == o.size;
    }
  }
}

}  // namespace

Expansion expand_layer(std::istream& in, std::ostream& out, std::string_view layer, std::uint64_t limit,
                       const std::atomic<bool>* cancel) {
  BoundedOut bounded{out, limit};
  if (layer == "gzip") return gunzip_stream(in, bounded, cancel);
  if (layer == "zstd") return unzstd_stream(in, bounded, cancel);
  return Expansion::failed;
}

}  // namespace calderix::s3
