#include "secrets/deploy/write_identity.hpp"

#include <gtest/gtest.h>

namespace calderix::secrets::deploy {
namespace {

const std::string kSha(64, 'a');

TEST(WriteIdentity, SourceVersion) {
  EXPECT_EQ(deploy_source_version(std::string("\"v1\""), "\"abc\""), "\"v1\"");
  EXPECT_EQ(deploy_source_version(std::nullopt, "\"abc\""), "abc");
  EXPECT_EQ(deploy_source_version(std::nullopt, "abc"), "abc");
  EXPECT_EQ(deploy_source_version(std::nullopt, "\"a\"b\""), "a\"b");
  EXPECT_EQ(deploy_source_version(std::nullopt, "\"\"\""), "");
}

TEST(WriteIdentity, TokensMatchAnIndependentComputation) {
  // Expected values computed with Python's hashlib over the same byte sequence.
  struct Case {
    std::string source, name;
    std::optional<std::string> base;
    std::string token;
  };
  const Case cases[] = {
      {"abc", "app/db", std::nullopt, "9123966e-7e05-8d8d-b494-67dd6b2e27b2"},
      {"3HL4kqtJlcpXrof3vjVStgo9hQZy9b", "app/db", "v-1", "f937729a-bbdf-8ad9-8c40-28bd35a650eb"},
      {"", "x", std::nullopt, "f347d40d-6273-8a25-98c3-c7620a2c0791"},
      {"abc", "app/api", std::nullopt, "45b44d40-c978-8666-a734-0e5b9e1cc3c3"},
      {"abc", "app/db", "v-2", "62c93872-fbc4-8f93-848d-da425502bdf0"},
  };
  for (const auto& c : cases) {
    const std::string token = client_request_token(c.source, c.name, kSha, c.base);
    EXPECT_EQ(token, c.token) << c.name;
    ASSERT_EQ(token.size(), 36u);
    EXPECT_EQ(token[8], '-');
    EXPECT_EQ(token[13], '-');
    EXPECT_EQ(token[18], '-');
    EXPECT_EQ(token[23], '-');
    EXPECT_EQ(token[14], '8');
    EXPECT_NE(std::string("89ab").find(token[19]), std::string::npos);
  }
}

TEST(WriteIdentity, TagsAndTheirLimit) {
  DesiredSecret s;
  s.sha256 = kSha;
  const auto bare = deployed_secret_tags(s, "s3://b/k", "v9");
  ASSERT_EQ(bare.size(), 3u);
  EXPECT_EQ(bare[0], (std::pair<std::string, std::string>{"tolvane:source", "s3://b/k"}));
  EXPECT_EQ(bare[1], (std::pair<std::string, std::string>{"tolvane:source-version", "v9"}));
  EXPECT_EQ(bare[2], (std::pair<std::string, std::string>{"tolvane:sha256", kSha}));

  s.tags = {{"team", "x"}, {"Env", "prod"}};
  const auto tagged = deployed_secret_tags(s, "s3://b/k", "v9");
  ASSERT_EQ(tagged.size(), 5u);
  EXPECT_EQ(tagged[0].first, "Env");
  EXPECT_EQ(tagged[1].first, "team");

  const std::string at_limit = "s3://b/" + std::string(249, 'k');
  EXPECT_EQ(limit_tag_value(at_limit), at_limit);
  EXPECT_EQ(limit_tag_value("s3://b/" + std::string(251, 'k')), "sha256:2043ec865f5c7bd001c8e5e8b870c227");
  // 128 two-byte characters are 256 bytes: kept; one more byte is not.
  std::string wide;
  for (int i = 0; i < 128; ++i) wide += "\u00e9";
  EXPECT_EQ(limit_tag_value(wide), wide);
  EXPECT_EQ(limit_tag_value(wide + "x").size(), 39u);
}

}  // namespace
}  // namespace calderix::secrets::deploy
