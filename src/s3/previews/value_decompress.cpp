/*
 * Decodes a compressed value of a known or detected format and answers it as JSON.
 * decompress_bytes checks the Base64 input, settles the format and runs decompress_value on the
 * blocking pool. Except for raw Snappy, which is decoded as one block, each format has a decoder
 * that pushes pieces into an Output, and this collects data up to the limit beside an optional
 * error. decompress_value then judges the pair: an error with no data is a failure, while an error
 * after some data gives a partial result with a note.
 */
#include "s3/previews/value_decompress.hpp"

#include <brotli/decode.h>
#include <fmt/format.h>
#include <lz4frame.h>
#include <snappy-c.h>
#include <zlib.h>
#include <zstd.h>

#include <memory>

#include "core/errors.hpp"
#include "core/json/json.hpp"
#include "core/text/base64.hpp"

namespace calderix::s3 {

namespace {

constexpr std::size_t kRead = 65536;
constexpr char kNotValid[] = "These bytes are not valid for this format: {}";
constexpr char kEndsEarly[] =
    "The compressed data ends early (only its first bytes were read); this is what it decodes to so far.";
constexpr char kShowingFirst[] = "Showing the first {} MB of the decompressed data.";
constexpr std::string_view kFormats[] = {"gzip", "zlib", "deflate", "zstd", "lz4", "snappy", "snappy-raw", "brotli"};

// Fills the placeholder with the limit in MiB: 16,777,216 >> 20 = 16.
std::string mb(const char* text) { return fmt::format(fmt::runtime(text), kValueLimit >> 20); }

// The decoded output, cut at the limit. A decoder reports its failures through fail().
struct Output {
  explicit Output(std::size_t limit) : limit(limit) {}
  std::size_t limit;
  std::string data;
  bool full = false;
  std::optional<std::string> error;  // the decoder's message

  // Appends what one read produced; false once the limit is reached.
  bool take(const char* p, std::size_t n) {
    // data never grows past limit, so this cannot wrap. With limit 10, two pieces of 6 bytes add 6
    // and then 4; the second call sets full and returns false, and the decoder must stop.
    const std::size_t room = limit - data.size();
    data.append(p, std::min(n, room));
    if (data.size() >= limit) full = true;
    return !full;
  }
  // Leaves data as it is, so what was decoded before the failure can still be shown.
  void fail(std::string message) { error = std::move(message); }
};

// window_bits selects the wrapper as well as the window: with MAX_WBITS at 15, 31 expects gzip, 15
// zlib and -15 raw deflate with no header.
void inflate_stream(std::string_view in, int window_bits, bool every_member, Output& out) {
  z_stream z{};
  if (inflateInit2(&z, window_bits) != Z_OK) return out.fail("the decoder could not start");
  std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&z, inflateEnd);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  char buf[kRead];
  for (;;) {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = kRead;
    const int rc = inflate(&z, Z_NO_FLUSH);
    // Taken before rc is examined, so bytes produced by the very call that reports a failure are
    // kept.
    if (!out.take(buf, kRead - z.avail_out)) return;
    if (rc == Z_STREAM_END) {
      if (!every_member || z.avail_in == 0) return;
      // The reset keeps next_in and avail_in, so decoding goes on at the next member. Without
      // every_member, bytes after the first stream are ignored.
      inflateReset(&z);
      continue;
    }
    if (rc == Z_BUF_ERROR && z.avail_in == 0) return out.fail("unexpected end of data");
    if (rc != Z_OK && rc != Z_BUF_ERROR) return out.fail(z.msg ? z.msg : "invalid data");
  }
}

void zstd_stream(std::string_view in, Output& out) {
  std::unique_ptr<ZSTD_DCtx, std::size_t (*)(ZSTD_DCtx*)> ctx(ZSTD_createDCtx(), ZSTD_freeDCtx);
  if (!ctx) return out.fail("setup");
  ZSTD_inBuffer input{in.data(), in.size(), 0};
  char buf[kRead];
  std::size_t last = 1;
  for (;;) {
    ZSTD_outBuffer o{buf, kRead, 0};
    last = ZSTD_decompressStream(ctx.get(), &o, &input);
    // Unlike in inflate_stream, the error check comes before take: output of the failing call is
    // dropped, that of earlier calls stays.
    if (ZSTD_isError(last)) return out.fail(ZSTD_getErrorName(last));
    if (!out.take(buf, o.pos)) return;
    if (input.pos == input.size && o.pos < kRead) {
      if (last != 0) out.fail("the frame is cut short");
      return;
    }
  }
}

void lz4_stream(std::string_view in, Output& out) {
  LZ4F_dctx* raw = nullptr;
  if (LZ4F_isError(LZ4F_createDecompressionContext(&raw, LZ4F_VERSION))) return out.fail("setup");
  // Takes ownership of the context at once, so every later return frees it.
  std::unique_ptr<LZ4F_dctx, LZ4F_errorCode_t (*)(LZ4F_dctx*)> ctx(raw, LZ4F_freeDecompressionContext);
  std::size_t pos = 0;
  char buf[kRead];
  for (;;) {
    // Both sizes go in as what is available and come back as what was used, so they are set anew
    // on each pass and pos adds up the input consumed.
    std::size_t out_size = kRead, in_size = in.size() - pos;
    const std::size_t hint = LZ4F_decompress(ctx.get(), buf, &out_size, in.data() + pos, &in_size, nullptr);
    if (LZ4F_isError(hint)) return out.fail(LZ4F_getErrorName(hint));
    pos += in_size;
    if (!out.take(buf, out_size)) return;
    // A hint of 0 means the frame is complete; anything after the first frame is not read.
    if (hint == 0) return;
    // With the input used up, the decoder may still hold output, so only a pass that yields
    // nothing counts as a cut.
    if (pos == in.size() && out_size == 0) return out.fail("the frame is cut short");
  }
}

// Reads a little-endian number from its last byte down: 10 02 00 gives 0x000210 = 528. The caller
// makes sure that the bytes exist.
std::uint32_t le(std::string_view s, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
  return v;
}

void snappy_frames(std::string_view in, Output& out) {
  std::size_t pos = 0;
  std::string block;
  // The framing has no end mark, so input that stops exactly between two chunks counts as
  // complete.
  while (pos < in.size()) {
    if (in.size() - pos < 4) return out.fail("a chunk header is cut short");
    const auto type = static_cast<unsigned char>(in[pos]);
    const std::size_t length = le(in, pos + 1, 3);
    pos += 4;
    // Must precede the substr, which would quietly return a shorter chunk.
    if (in.size() - pos < length) return out.fail("a chunk is cut short");
    const std::string_view chunk = in.substr(pos, length);
    pos += length;
    if (type == 0x00 || type == 0x01) {
      if (chunk.size() < 4) return out.fail("a chunk has no checksum");
      // The chunk length includes the four checksum bytes: a length of 10 leaves 6 bytes of
      // payload.
      const std::string_view payload = chunk.substr(4);
      if (type == 0x01) {
        if (!out.take(payload.data(), payload.size())) return;
        continue;
      }
      std::size_t n = 0;
      if (snappy_uncompressed_length(payload.data(), payload.size(), &n) != SNAPPY_OK) return out.fail("a block is not Snappy");
      block.resize(n);
      if (snappy_uncompress(payload.data(), payload.size(), block.data(), &n) != SNAPPY_OK) {
        return out.fail("a block is not Snappy");
      }
      if (!out.take(block.data(), n)) return;
    } else if (type >= 0x02 && type <= 0x7F) {
      return out.fail("an unknown chunk that may not be skipped");
    }  // 0xFF stream identifier, 0x80-0xFE skippable and padding
  }
}

void brotli_stream(std::string_view in, Output& out) {
  std::unique_ptr<BrotliDecoderState, void (*)(BrotliDecoderState*)> st(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
  if (!st) return out.fail("setup");
  // The decoder advances avail_in and next_in itself, so they live outside the loop; the output
  // pair is renewed on each pass.
  std::size_t avail_in = in.size();
  const auto* next_in = reinterpret_cast<const uint8_t*>(in.data());
  char buf[kRead];
  for (;;) {
    std::size_t avail_out = kRead;
    auto* next_out = reinterpret_cast<uint8_t*>(buf);
    const BrotliDecoderResult r = BrotliDecoderDecompressStream(st.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    if (!out.take(buf, kRead - avail_out)) return;
    if (r == BROTLI_DECODER_RESULT_SUCCESS) return;
    if (r == BROTLI_DECODER_RESULT_ERROR) {
      return out.fail(BrotliDecoderErrorString(BrotliDecoderGetErrorCode(st.get())));
    }
    // All input was offered from the start, so a request for more means that the stream is cut.
    // The remaining result, more output needed, goes round again.
    if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) return out.fail("unexpected end of data");
  }
}

}  // namespace

// Raw deflate, raw Snappy and Brotli are never answered here, so the user has to name them.
std::optional<std::string> detect_compression_format(std::string_view b) {
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(b[i]); };
  if (b.size() < 2) return std::nullopt;
  if (at(0) == 0x1F && at(1) == 0x8B) return "gzip";
  if (b.size() >= 4 && b.substr(0, 4) == std::string_view("\x28\xB5\x2F\xFD", 4)) return "zstd";
  if (b.size() >= 4 && b.substr(0, 4) == std::string_view("\x04\x22\x4D\x18", 4)) return "lz4";
  // The explicit length is needed because the signature contains zero bytes, at which a view made
  // from the bare literal would end.
  if (b.size() >= 10 && b.substr(0, 10) == std::string_view("\xFF\x06\x00\x00sNaPpY", 10)) return "snappy";
  // Tests the two zlib header bytes: method 8, a window of at most 32 KiB, and a check sum
  // divisible by 31. For 78 9C, 120 * 256 + 156 = 30,876 = 31 * 996.
  if ((at(0) & 0x0F) == 8 && (at(0) & 0x80) == 0 && (at(0) * 256 + at(1)) % 31 == 0) return "zlib";
  return std::nullopt;
}

std::variant<DecompressResult, std::string> decompress_value(std::string_view bytes, std::string_view format,
                                                             std::size_t limit) {
  DecompressResult result{.format = std::string(format)};
  if (format == "snappy-raw") {
    std::size_t n = 0;
    if (snappy_uncompressed_length(bytes.data(), bytes.size(), &n) != SNAPPY_OK) {
      return fmt::format("Not raw Snappy data: {}", "the block header is not valid");
    }
    // Checked before the buffer is made. A raw block over the limit is refused outright, not cut
    // like the stream formats, since it decodes as a whole or not at all.
    if (n > limit) return mb("This value expands beyond {} MB.");
    result.bytes.resize(n);
    if (snappy_uncompress(bytes.data(), bytes.size(), result.bytes.data(), &n) != SNAPPY_OK) {
      return fmt::format("Not raw Snappy data (raw Snappy needs the whole value): {}", "the block does not decode");
    }
  } else {
    Output out(limit);
    if (format == "gzip") inflate_stream(bytes, 16 + MAX_WBITS, true, out);
    else if (format == "zlib") inflate_stream(bytes, MAX_WBITS, false, out);
    else if (format == "deflate") inflate_stream(bytes, -MAX_WBITS, false, out);
    else if (format == "zstd") zstd_stream(bytes, out);
    else if (format == "lz4") lz4_stream(bytes, out);
    else if (format == "snappy") snappy_frames(bytes, out);
    else if (format == "brotli") brotli_stream(bytes, out);
    else return fmt::format("Unknown compression format: {}", format);
    if (out.error && out.data.empty()) return fmt::format(fmt::runtime(kNotValid), *out.error);
    // full and error do not occur together, because a decoder returns as soon as take answers
    // false.
    if (out.full) {
      result.complete = false;
      result.note = mb(kShowingFirst);
    } else if (out.error) {
      result.complete = false;
      result.note = kEndsEarly;
    }
    result.bytes = std::move(out.data);
  }
  // Applies to valid streams too: a gzip of an empty file ends here, as does a Snappy stream
  // holding only its identifier.
  if (result.bytes.empty()) return std::string("These bytes decode to nothing in this format.");
  return result;
}

Json to_json(const DecompressResult& r) {
  Json j = Json::object();
  j["format"] = r.format;
  // The decoded bytes may be anything, while a JSON string has to be valid text.
  j["base64"] = encode_base64(r.bytes);
  j["complete"] = r.complete;
  j["note"] = r.note ? Json(*r.note) : Json(nullptr);
  return j;
}

Task<Json> decompress_bytes(asio::thread_pool& blocking, std::string data, std::optional<std::string> format) {
  std::optional<std::string> bytes = decode_base64_strict(data);
  if (!bytes) throw UserError("The value could not be read.");
  if (bytes->size() > kValueLimit) throw UserError(mb("Values over {} MB are not decompressed here."));
  if (!format) {
    format = detect_compression_format(*bytes);
    if (!format) throw UserError("No compression signature found. Choose a format to try.");
  } else if (std::find(std::begin(kFormats), std::end(kFormats), *format) == std::end(kFormats)) {
    throw UserError(fmt::format("Unknown compression format: {}", *format));
  }
  // Stays the answer if the job throws, for example when memory runs out.
  std::variant<DecompressResult, std::string> result = std::string("Decompression failed.");
  try {
    // The job owns the bytes and the name, so the views passed to decompress_value stay valid
    // while it runs on the pool.
    auto job = [b = std::move(*bytes), f = *format] { return decompress_value(b, f); };
    result = co_await run_blocking(blocking, std::move(job));
  } catch (...) {
  }
  // Thrown outside the try block, which would otherwise swallow it and lose the sentence.
  if (auto* sentence = std::get_if<std::string>(&result)) throw UserError(std::move(*sentence));
  co_return to_json(std::get<DecompressResult>(result));
}

}  // namespace calderix::s3
