/*
 * Checks decompress_preview_bytes, which answers either a PreviewBytes or a refusal sentence. The
 * tests build their inputs in memory, as raw bytes or through gzip and zstd, and unwrap the answer
 * with ok or refused; an answer of the wrong kind fails the test there, and the checks go on with
 * an empty value instead of throwing.
 */
#include "s3/previews/preview_decompress.hpp"

#include "s3/parquet_fixture.hpp"

#include <gtest/gtest.h>
#include <zlib.h>
#include <zstd.h>

namespace preview_decompress_test {

using namespace calderix::s3;

namespace {

std::string gzip(const std::string& data) { return calderix::testing::gzip_bytes(data); }

std::string zstd(const std::string& data) {
  // ZSTD_compressBound gives the largest size the output can need, so the one-shot call has room
  // enough; the resize after it cuts the buffer to the bytes written.
  std::string out(ZSTD_compressBound(data.size()), '\0');
  out.resize(ZSTD_compress(out.data(), out.size(), data.data(), data.size(), 1));
  return out;
}

PreviewBytes ok(std::variant<PreviewBytes, std::string> r) {
  if (auto* s = std::get_if<std::string>(&r)) ADD_FAILURE() << *s;
  return std::holds_alternative<PreviewBytes>(r) ? std::get<PreviewBytes>(r) : PreviewBytes{};
}

std::string refused(std::variant<PreviewBytes, std::string> r) {
  EXPECT_TRUE(std::holds_alternative<std::string>(r));
  return std::holds_alternative<std::string>(r) ? std::get<std::string>(r) : std::string();
}

}  // namespace

TEST(PreviewDecompress, PlainBytesPassUnchanged) {
  // The third input is the four-byte Zstandard signature without its last byte: a signature cut
  // short counts as plain bytes.
  for (std::string in : {std::string(), std::string("x"), std::string("\x28\xB5\x2F", 3), std::string("hello")}) {
    PreviewBytes p = ok(decompress_preview_bytes(in));
    EXPECT_EQ(p.bytes, in);
    EXPECT_EQ(p.compression, PreviewCompression::none);
  }
}

TEST(PreviewDecompress, GzipTakesTheFirstMemberZstdEveryFrame) {
  PreviewBytes g = ok(decompress_preview_bytes(gzip("first ") + gzip("second")));
  EXPECT_EQ(g.bytes, "first ");
  EXPECT_EQ(g.compression, PreviewCompression::gzip);
  PreviewBytes z = ok(decompress_preview_bytes(zstd("one ") + zstd("two")));
  EXPECT_EQ(z.bytes, "one two");
  EXPECT_EQ(z.compression, PreviewCompression::zstd);
}

TEST(PreviewDecompress, BrokenStreamsAnswerTheDecodeSentence) {
  const std::string text(1000, 'a');
  const std::string g = gzip(text), z = zstd(text);
  // rfind(prefix, 0) == 0 is a "starts with" test, so the reason after the colon is left open.
  EXPECT_EQ(refused(decompress_preview_bytes(std::string("\x1F\x8Bnot gzip at all", 16))).rfind("Failed to decompress gzip preview: ", 0), 0u);
  EXPECT_EQ(refused(decompress_preview_bytes(g.substr(0, g.size() / 2))), "Failed to decompress gzip preview: unexpected end of file");
  EXPECT_EQ(refused(decompress_preview_bytes(z.substr(0, z.size() - 3))).rfind("Failed to decompress Zstandard preview: ", 0), 0u);
}

TEST(PreviewDecompress, ExpansionStopsOneBytePastTheLimit) {
  // With a 1 MiB limit, 1,048,576 bytes pass and 1,048,577 are refused; the sentence still names
  // 256 MB under this smaller limit.
  const std::size_t limit = 1 << 20;
  const std::string exact(limit, 'z'), over(limit + 1, 'z');
  EXPECT_EQ(ok(decompress_preview_bytes(gzip(exact), limit)).bytes.size(), limit);
  EXPECT_EQ(ok(decompress_preview_bytes(zstd(exact), limit)).bytes.size(), limit);
  EXPECT_EQ(refused(decompress_preview_bytes(gzip(over), limit)),
            "This gzip object expands beyond 256 MB; download it to open it.");
  EXPECT_EQ(refused(decompress_preview_bytes(zstd(over), limit)),
            "This Zstandard object expands beyond 256 MB; download it to open it.");
}

}  // namespace preview_decompress_test
