#include "aws/kms_arn.hpp"

#include <gtest/gtest.h>

namespace calderix::aws {
namespace {

TEST(KmsArn, ParsesKmsKeyAndAliasArns) {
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

}  // namespace
}  // namespace calderix::aws
