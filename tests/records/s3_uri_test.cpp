/*
 * Checks which texts are accepted as S3 URIs and which sentence each refusal carries. A helper
 * turns the outcome of a parse into a string, so that accepted and refused inputs are compared
 * alike.
 */
#include "records/s3_uri.hpp"

#include <gtest/gtest.h>

#include "core/errors.hpp"

namespace calderix {
namespace {

// The object form also demands a key that does not end in a slash. Exceptions other than UserError
// pass through and fail the test.
std::string s3_refusal(const std::string& text, bool object) {
  try {
    if (object) parse_s3_object_uri(text);
    else parse_s3_uri(text);
  } catch (const UserError& e) {
    return e.what();
  }
  return "ok";
}

TEST(S3Uri, ParsesS3Uris) {
  S3Location loc = parse_s3_uri("  s3://my.bucket-1/a/b.json ");
  EXPECT_EQ(loc.bucket, "my.bucket-1");
  EXPECT_EQ(loc.key, "a/b.json");
  EXPECT_EQ(parse_s3_uri("s3://bucket").key, "");
  EXPECT_EQ(s3_refusal("http://bucket/key", false), "Use an s3://bucket/key URI.");
  // The literal is split because "\x93" would otherwise take the digits 63 into its escape.
  EXPECT_EQ(s3_refusal("s3://Bucket/key", false), "Bucket names are 3\xE2\x80\x93" "63 lowercase letters, digits, dots, or hyphens.");
  EXPECT_EQ(s3_refusal("s3://ab/key", false), "Bucket names are 3\xE2\x80\x93" "63 lowercase letters, digits, dots, or hyphens.");
  EXPECT_EQ(s3_refusal("s3://bucket/a/../b", false), "The S3 key contains characters that are not allowed.");
  EXPECT_EQ(s3_refusal("s3://bucket/a\x01", false), "The S3 key contains characters that are not allowed.");
  // These two bytes are U+0085, a control character outside ASCII.
  EXPECT_EQ(s3_refusal("s3://bucket/a\xC2\x85" "b", false), "The S3 key contains characters that are not allowed.");
  // This is one character past the 1024 that S3 allows.
  EXPECT_EQ(s3_refusal("s3://bucket/" + std::string(1025, 'k'), false), "The S3 key contains characters that are not allowed.");
  EXPECT_EQ(s3_refusal("s3://bucket/folder/", true), "Choose an object key, not a bucket or folder.");
  EXPECT_EQ(s3_refusal("s3://bucket", true), "Choose an object key, not a bucket or folder.");
  EXPECT_EQ(s3_refusal("s3://bucket/file.json", true), "ok");
  EXPECT_EQ(s3_refusal("bucket/file.json", true), "Use an s3://bucket/key URI.");
}

}  // namespace
}  // namespace calderix
