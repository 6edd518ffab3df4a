// One folder level of a bucket for the S3 location picker, through the dispatcher against the
// fake AWS endpoint's S3.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "secrets/secrets_s3.hpp"
#include "secrets/secrets_suite.hpp"

namespace s3_location_picker_itest {

using namespace calderix;
using namespace calderix::secrets;
using namespace calderix::testing;

// Named so its helpers stay apart from the other files of the same build batch.
namespace picker_cases {
namespace {

class Picker : public SecretsSuite<Picker> {
 protected:
  // The listing needs no sops.
  Picker()
      : SecretsSuite("[profile files]\nregion = us-east-1\n[profile denied]\nregion = us-east-1\n",
                     static_keys("files", "AKIDSECRETSS3", "fake-secret-key") +
                         static_keys("denied", "AKIDSECRETSS3DENY", "fake-secret-key"),
                     Sops::none) {}

  void SetUp() override {
    SecretsSuite::SetUp();
    if (IsSkipped()) return;
    // A bucket in another region than the profile's: the listing goes to the bucket's.
    fake().control("POST", "/s3/buckets", {{"name", "team-eu"}, {"location", "EU"}});
    fake().control("POST", "/s3/buckets", {{"name", "team-us"}, {"location", ""}});
  }

  void put(const std::string& bucket, const std::string& key, const std::string& body = "{}") {
    put_object(bucket, key, body);
  }
  Json browse(const std::string& bucket, const std::string& prefix, Json token = nullptr) {
    return commands->ok("s3_uri_picker_browse",
                        {{"profile", "files"}, {"bucket", bucket}, {"prefix", prefix}, {"continuationToken", token}});
  }
};

// Sub-folders as full prefixes, the objects directly at the level, the level's own placeholder
// and other folder placeholders left out.
TEST_F(Picker, OneLevelListsFoldersAndObjects) {
  for (const char* key : {"config/", "config/a.json", "config/sub/b.json", "config/sub/", "top.json"})
    put("team-eu", key, "12345");
  const Json level = browse("team-eu", "config/");
  EXPECT_EQ(level["bucket"], "team-eu");
  EXPECT_EQ(level["prefix"], "config/");
  EXPECT_EQ(level["folders"], Json::array({"config/sub/"}));
  ASSERT_EQ(level["objects"].size(), 1u) << level.dump();
  EXPECT_EQ(level["objects"][0]["key"], "config/a.json");
  EXPECT_EQ(level["objects"][0]["size"], 5);
  const std::string when = level["objects"][0]["lastModified"];
  EXPECT_EQ(when.size(), 20u) << when;  // whole seconds: no fraction
  EXPECT_EQ(when.back(), 'Z');
  EXPECT_TRUE(level["nextToken"].is_null());

  const Json top = browse("team-eu", "");
  EXPECT_EQ(top["prefix"], "");
  EXPECT_EQ(top["folders"], Json::array({"config/"}));
  EXPECT_EQ(top["objects"][0]["key"], "top.json");
}

// A level of more entries than one page answers 1000 and a token that continues it.
TEST_F(Picker, ALongLevelIsPagedByItsToken) {
  for (int i = 0; i < 1003; ++i) put("team-us", "p/" + std::to_string(10000 + i) + ".json");
  put("team-us", "p/zz/inner.json");
  const Json first = browse("team-us", "p/");
  EXPECT_EQ(first["objects"].size() + first["folders"].size(), 1000u);
  ASSERT_TRUE(first["nextToken"].is_string()) << first["nextToken"].dump();
  const Json second = browse("team-us", "p/", first["nextToken"]);
  EXPECT_EQ(second["objects"].size(), 3u);
  EXPECT_EQ(second["folders"], Json::array({"p/zz/"}));
  EXPECT_TRUE(second["nextToken"].is_null());
  EXPECT_EQ(second["objects"][0]["key"], "p/11000.json");
}

// Bad input is refused before any request; a refused listing names the profile and action.
TEST_F(Picker, Refusals) {
  const struct {
    const char* profile;
    const char* bucket;
    const char* prefix;
    std::string want;
  } cases[] = {
      {"files", "team-eu", "config", "Browse a folder prefix ending in '/'."},
      {"files", "Team_EU", "", "Bucket names are 3\xE2\x80\x93" "63 lowercase letters, digits, dots, or hyphens."},
      {"files", "team-eu", "a/../", "The S3 key contains characters that are not allowed."},
      {"bad profile", "team-eu", "", "Choose a valid AWS profile."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(commands->refused("s3_uri_picker_browse", {{"profile", c.profile}, {"bucket", c.bucket}, {"prefix", c.prefix}}),
              c.want)
        << c.prefix;
  }
  EXPECT_TRUE(fake().requests().empty());
  EXPECT_EQ(commands->refused("s3_uri_picker_browse", {{"profile", "denied"}, {"bucket", "team-us"}, {"prefix", ""}}),
            "AWS profile 'denied' lacks permission to list the S3 prefix.");
  EXPECT_NE(commands->refused("s3_uri_picker_browse", {{"profile", "files"}, {"bucket", "team-eu"}}).find("prefix"),
            std::string::npos);
}

}  // namespace
}  // namespace picker_cases

}  // namespace s3_location_picker_itest
