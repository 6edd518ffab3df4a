#include "core/text/text.hpp"

#include <gtest/gtest.h>

#include "core/errors.hpp"

namespace calderix {
namespace {

TEST(Text, TruncatesByCharacters) {
  EXPECT_EQ(truncate_chars("abcdefghij", 10), "abcdefghij");
  EXPECT_EQ(truncate_chars("abcdefghij", 9), "abcdefghi\xE2\x80\xA6");
  EXPECT_EQ(truncate_chars("abc", 0), "\xE2\x80\xA6");
  EXPECT_EQ(truncate_chars("", 0), "");
  // Five characters of three bytes each.
  std::string wide = "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC";
  EXPECT_EQ(truncate_chars(wide, 4), wide.substr(0, 12) + "\xE2\x80\xA6");
  EXPECT_EQ(count_chars(wide), 5u);
}

TEST(Text, ReplacesInvalidUtf8) {
  EXPECT_TRUE(is_valid_utf8("caf\xC3\xA9"));
  EXPECT_FALSE(is_valid_utf8("caf\xC3"));
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));
  EXPECT_EQ(utf8_lossy("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(utf8_lossy("caf\xC3\xA9"), "caf\xC3\xA9");
}

TEST(Text, TrimsUnicodeWhiteSpace) {
  EXPECT_EQ(trim_whitespace("  a b\t\n"), "a b");
  EXPECT_EQ(trim_whitespace("\xC2\xA0x\xE3\x80\x80"), "x");
  EXPECT_EQ(trim_whitespace(" \xE2\x80\x83 "), "");
  EXPECT_EQ(trim_whitespace("\xC3\xA9"), "\xC3\xA9");
}

TEST(Text, ParsesKmsKeyAndAliasArns) {
  auto key = parse_kms_key_arn("arn:aws:kms:eu-west-1:123456789012:key/1234abcd-12ab-34cd-56ef-1234567890ab");
  ASSERT_TRUE(key);
  EXPECT_EQ(key->account, "123456789012");
  EXPECT_EQ(key->region, "eu-west-1");
  EXPECT_FALSE(key->alias);
  auto alias = parse_kms_key_arn("arn:aws-us-gov:kms:us-gov-west-1:123456789012:alias/team/app_key");
  ASSERT_TRUE(alias);
  EXPECT_TRUE(alias->alias);
  EXPECT_EQ(alias->partition, "aws-us-gov");
  for (const char* bad : {"arn:aws:kms:eu-west-1:12345678901:key/x", "arn:aws:s3:eu-west-1:123456789012:key/x",
                          "arn:aw:kms:eu-west-1:123456789012:key/x", "arn:aws:kms:-eu:123456789012:key/x",
                          "arn:aws:kms:eu-west-1:123456789012:key/", "arn:aws:kms:eu-west-1:123456789012:key/a:b",
                          "arn:aws:kms:eu-west-1:123456789012:grant/x", "arn:aws:kms:eu-west-1:123456789012",
                          "arn:aws:kms:eu-west-1:123456789012:key/a b"}) {
    EXPECT_FALSE(parse_kms_key_arn(bad)) << bad;
  }
}

std::string s3_refusal(const std::string& text, bool object) {
  try {
    if (object) parse_s3_object_uri(text);
    else parse_s3_uri(text);
  } catch (const UserError& e) {
    return e.what();
  }
  return "ok";
}

TEST(Text, ParsesS3Uris) {
  S3Location loc = parse_s3_uri("  s3://my.bucket-1/a/b.json ");
  EXPECT_EQ(loc.bucket, "my.bucket-1");
  EXPECT_EQ(loc.key, "a/b.json");
  EXPECT_EQ(parse_s3_uri("s3://bucket").key, "");
  EXPECT_EQ(s3_refusal("http://bucket/key", false), "Use an s3://bucket/key URI.");
  EXPECT_EQ(s3_refusal("s3://Bucket/key", false), "Bucket names are 3\xE2\x80\x93" "63 lowercase letters, digits, dots, or hyphens.");
  EXPECT_EQ(s3_refusal("s3://ab/key", false), "Bucket names are 3\xE2\x80\x93" "63 lowercase letters, digits, dots, or hyphens.");
  EXPECT_EQ(s3_refusal("s3://bucket/a/../b", false), "The S3 key contains characters that are not allowed.");
  EXPECT_EQ(s3_refusal("s3://bucket/a\x01", false), "The S3 key contains characters that are not allowed.");
  EXPECT_EQ(s3_refusal("s3://bucket/a\xC2\x85" "b", false), "The S3 key contains characters that are not allowed.");
  EXPECT_EQ(s3_refusal("s3://bucket/" + std::string(1025, 'k'), false), "The S3 key contains characters that are not allowed.");
  EXPECT_EQ(s3_refusal("s3://bucket/folder/", true), "Choose an object key, not a bucket or folder.");
  EXPECT_EQ(s3_refusal("s3://bucket", true), "Choose an object key, not a bucket or folder.");
  EXPECT_EQ(s3_refusal("s3://bucket/file.json", true), "ok");
  EXPECT_EQ(s3_refusal("bucket/file.json", true), "Use an s3://bucket/key URI.");
}

TEST(Text, ValidatesAbsolutePaths) {
  EXPECT_NO_THROW(validate_absolute_path("/usr/local/bin/sops"));
  EXPECT_NO_THROW(validate_absolute_path("/a/..b/c"));
  EXPECT_THROW(validate_absolute_path("bin/sops"), UserError);
  try {
    validate_absolute_path("/usr/../bin");
    FAIL();
  } catch (const UserError& e) {
    EXPECT_STREQ(e.what(), "Paths may not contain '..'.");
  }
}

TEST(Text, Sha256Hex) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace calderix
