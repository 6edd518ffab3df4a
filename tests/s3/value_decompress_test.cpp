// Value decompression over its eight formats, with fixtures made by each format's own encoder.
#include "s3/previews/value_decompress.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <lz4frame.h>
#include <snappy-c.h>
#include <zlib.h>
#include <zstd.h>

#include "s3/parquet_fixture.hpp"

namespace value_decompress_test {

using namespace calderix::s3;

namespace {

// The string starts at the library's worst-case size so the encoder can write straight into it,
// then shrinks to the byte count the encoder returns.
std::string zstd_of(const std::string& d) {
  std::string out(ZSTD_compressBound(d.size()), '\0');
  out.resize(ZSTD_compress(out.data(), out.size(), d.data(), d.size(), 1));
  return out;
}

std::string lz4_of(const std::string& d) {
  // The bound and the compression call must get the same preferences for the size to suffice;
  // nullptr means the defaults in both.
  std::string out(LZ4F_compressFrameBound(d.size(), nullptr), '\0');
  out.resize(LZ4F_compressFrame(out.data(), out.size(), d.data(), d.size(), nullptr));
  return out;
}

std::string brotli_of(const std::string& d) {
  // n is the buffer's capacity going into the encoder and the number of bytes written coming out,
  // which is why the string is cut to n afterwards.
  std::size_t n = BrotliEncoderMaxCompressedSize(d.size()) + 16;
  std::string out(n, '\0');
  BrotliEncoderCompress(1, 22, BROTLI_MODE_GENERIC, d.size(), reinterpret_cast<const uint8_t*>(d.data()), &n,
                        reinterpret_cast<uint8_t*>(out.data()));
  out.resize(n);
  return out;
}

std::string snappy_raw_of(const std::string& d) {
  std::size_t n = snappy_max_compressed_length(d.size());
  std::string out(n, '\0');
  snappy_compress(d.data(), d.size(), out.data(), &n);
  out.resize(n);
  return out;
}

// The framing format with a stream identifier and one compressed chunk (checksum not checked).
std::string snappy_frames_of(const std::string& d) {
  const std::string block = snappy_raw_of(d);
  // The length 10 has to be given: the literal contains zero bytes, and a plain C-string
  // constructor would stop at the first one, after two bytes.
  std::string out("\xFF\x06\x00\x00sNaPpY", 10);
  // The chunk length covers the four checksum bytes as well as the block. It is stored in three
  // bytes, lowest first, after the chunk type 0: a 300-byte block gives 304, written as 30 01 00
  // in hex.
  const std::size_t len = block.size() + 4;
  out += std::string{'\x00', static_cast<char>(len & 0xFF), static_cast<char>((len >> 8) & 0xFF), static_cast<char>(len >> 16)};
  // The framing format allows at most 65536 uncompressed bytes in one chunk, so this helper is
  // only for short inputs.
  out += std::string(4, '\0') + block;
  return out;
}

// A refusal is recorded as a non-fatal failure with its message, and an empty result comes back,
// so the caller's remaining checks still run instead of std::get throwing.
DecompressResult ok(std::variant<DecompressResult, std::string> r) {
  if (auto* s = std::get_if<std::string>(&r)) ADD_FAILURE() << *s;
  return std::holds_alternative<DecompressResult>(r) ? std::get<DecompressResult>(r) : DecompressResult{};
}

// Success yields the word "decoded", so a comparison with the expected message fails readably when
// nothing was refused.
std::string refused(std::variant<DecompressResult, std::string> r) {
  return std::holds_alternative<std::string>(r) ? std::get<std::string>(r) : "decoded";
}

}  // namespace

TEST(ValueDecompress, EveryFormatRoundTripsAndSignaturesChooseThemselves) {
  const std::string text = "hello, values of every kind ";
  const struct {
    const char* format;
    std::string bytes;
    // An empty optional means that detection is not checked for the row, not that it must find
    // nothing. Raw deflate, raw Snappy and Brotli have no signature to go by.
    std::optional<std::string> detected;
  } cases[] = {
      {"gzip", calderix::testing::gzip_bytes(text), "gzip"},
      {"zlib", calderix::testing::deflate_bytes(text, MAX_WBITS), "zlib"},
      {"deflate", calderix::testing::deflate_bytes(text, -MAX_WBITS), std::nullopt},
      {"zstd", zstd_of(text), "zstd"},
      {"lz4", lz4_of(text), "lz4"},
      {"snappy", snappy_frames_of(text), "snappy"},
      {"snappy-raw", snappy_raw_of(text), std::nullopt},
      {"brotli", brotli_of(text), std::nullopt},
  };
  for (const auto& c : cases) {
    DecompressResult r = ok(decompress_value(c.bytes, c.format));
    EXPECT_EQ(r.bytes, text) << c.format;
    EXPECT_TRUE(r.complete) << c.format;
    if (c.detected) {
      EXPECT_EQ(detect_compression_format(c.bytes), c.detected) << c.format;
    }
  }
  // A zlib header has 8 in the low four bits of its first byte, and its two bytes, read as a
  // big-endian number, divide by 31: 0x789C is 30876 = 31 * 996. The pair 08 1D (2077 = 31 * 67)
  // shows that a first byte other than 0x78 counts too.
  for (std::string_view zlib_head : {"\x78\x9C", "\x78\x01", "\x78\xDA", "\x08\x1D"}) {
    EXPECT_EQ(detect_compression_format(zlib_head), "zlib");
  }
  EXPECT_FALSE(detect_compression_format("x"));
  // Format names are matched with their case, and the refusal repeats the name as given.
  EXPECT_EQ(refused(decompress_value("x", "GZIP")), "Unknown compression format: GZIP");
}

TEST(ValueDecompress, StreamsThatStopEarlyOrRunLong) {
  std::string big(300000, '\0');
  // 31 and 253 share no factor, so the pattern runs through 253 different values before it repeats
  // (0, 31, ... 248, 26, ...). Shifted or lost bytes therefore show up in the prefix comparison
  // below.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 % 253);
  const std::string gz = calderix::testing::gzip_bytes(big);
  // Two gzip members one after the other are decoded as one value; stopping at the end of the
  // first would give only "ab".
  DecompressResult two = ok(decompress_value(calderix::testing::gzip_bytes("ab") + calderix::testing::gzip_bytes("cd"), "gzip"));
  EXPECT_EQ(two.bytes, "abcd");
  DecompressResult cut = ok(decompress_value(std::string_view(gz).substr(0, gz.size() / 2), "gzip"));
  EXPECT_FALSE(cut.complete);
  EXPECT_FALSE(cut.bytes.empty());
  EXPECT_EQ(big.compare(0, cut.bytes.size(), cut.bytes), 0);
  EXPECT_EQ(cut.note, "The compressed data ends early (only its first bytes were read); this is what it decodes to so far.");
  // Five bytes do not even fill gzip's ten-byte header, so there is no partial output to show and
  // the input is refused. Only the start of the message is compared.
  EXPECT_EQ(refused(decompress_value(std::string_view(gz).substr(0, 5), "gzip")).rfind("These bytes are not valid for this format: ", 0), 0u);
  EXPECT_EQ(refused(decompress_value(calderix::testing::gzip_bytes(""), "gzip")), "These bytes decode to nothing in this format.");

  // The output bound, scaled down: one byte less is whole, exactly the bound is cut.
  const std::size_t limit = 100000;
  for (const char* f : {"gzip", "zstd", "lz4", "brotli"}) {
    auto encode = [&](const std::string& d) {
      // As a string_view the name is compared by its text; comparing the char pointers would
      // compare addresses.
      const std::string_view n = f;
      return n == "gzip" ? calderix::testing::gzip_bytes(d) : n == "zstd" ? zstd_of(d) : n == "lz4" ? lz4_of(d) : brotli_of(d);
    };
    DecompressResult under = ok(decompress_value(encode(big.substr(0, limit - 1)), f, limit));
    EXPECT_TRUE(under.complete) << f;
    // Output that just reaches the limit is reported as cut even though the stream holds nothing
    // more: 99999 bytes are complete, 100000 are not.
    DecompressResult at = ok(decompress_value(encode(big.substr(0, limit)), f, limit));
    EXPECT_FALSE(at.complete) << f;
    EXPECT_EQ(at.bytes.size(), limit) << f;
    // The note's wording is fixed and does not follow the limit passed in.
    EXPECT_EQ(at.note, "Showing the first 16 MB of the decompressed data.") << f;
  }
  // Raw Snappy has a different edge: exactly 100000 bytes are complete, and one more is refused
  // outright rather than shown in part.
  EXPECT_TRUE(ok(decompress_value(snappy_raw_of(big.substr(0, limit)), "snappy-raw", limit)).complete);
  EXPECT_EQ(refused(decompress_value(snappy_raw_of(big.substr(0, limit + 1)), "snappy-raw", limit)),
            "This value expands beyond 16 MB.");
  const std::string raw = snappy_raw_of(big);
  // A cut raw block is refused too, whereas a cut gzip stream gives what it decodes to so far.
  EXPECT_EQ(refused(decompress_value(std::string_view(raw).substr(0, raw.size() - 10), "snappy-raw")),
            "Not raw Snappy data (raw Snappy needs the whole value): the block does not decode");
}

}  // namespace value_decompress_test
