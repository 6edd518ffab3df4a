// Opening and saving managed files through the dispatcher, against the fake AWS endpoint's S3
// objects (tests/fakes/aws/services/s3_objects.mjs) and the stand-in sops (tests/fakes/sops).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "core/codec/codec.hpp"
#include "core/json/json_document.hpp"
#include "secrets/managed_file_checks.hpp"
#include "secrets/secrets_s3.hpp"
#include "secrets/secrets_suite.hpp"
#include "secrets/sops_runs.hpp"
#include "secrets/workspace_registry.hpp"

namespace secrets_files_itest {

using namespace calderix;
using namespace calderix::secrets;
using namespace calderix::testing;

namespace {

// The wrapper key has to be "stage_secrets", because direct_file gives that wrapper to the managed
// files built here.
const std::string kPlain = "{\n  \"stage_secrets\": {\n    \"app/db\": {\"PASSWORD\": \"hunter2-long\"}\n  }\n}\n";

// Fixture with two AWS profiles. "files" has a region, ap-south-1, that differs from nearly all
// the buckets' regions, so a test can tell a region found for the bucket from one taken from the
// profile. "denied" has no region at all, and the fake refuses its requests.
class SecretsFiles : public SecretsSuite<SecretsFiles> {
 protected:
  SecretsFiles()
      : SecretsSuite("[profile files]\nregion = ap-south-1\n[profile denied]\n",
                     static_keys("files", "AKIDSECRETSS3", "fake-secret-key") +
                         static_keys("denied", "AKIDSECRETSS3DENY", "fake-secret-key")) {}

  void SetUp() override {
    SecretsSuite::SetUp();
    // A skip in the base SetUp only returns from that function, so it is checked again here before
    // the rest of the setup runs.
    if (IsSkipped()) return;
    std::filesystem::create_directories(home.root() / "repo");
  }

  void bucket(const Json& spec) { fake().control("POST", "/s3/buckets", spec); }
  // Registers a file read and deployed with "files". With `repo` set, it is linked to
  // repo/prod.json, the same path for every linked file of a test. SetUp makes only the folder, so
  // the copy is missing until a save or the test writes it.
  void managed(const std::string& id, const std::string& uri, bool repo = false) {
    ManagedFile f = direct_file(id, uri, "files");
    if (repo) f.git_path = (home.root() / "repo/prod.json").string();
    add_managed_file(f);
  }
  // Requests of the method on the path (without its trailing "/"), optionally with the query word.
  int count(const std::string& method, const std::string& path, const std::string& query = "") {
    int n = 0;
    const Json all = fake().requests();
    for (const auto& r : all) {
      std::string p = r.value("path", "");
      if (!p.empty() && p.back() == '/') p.pop_back();
      std::string q = r.value("query", "");
      // rfind(x, 0) == 0 means "starts with". "/team-eu" therefore also counts requests for the
      // objects inside that bucket, and an empty query word matches any query. Bucket names within
      // a test must not be prefixes of each other, or their counts would mix.
      if (r.value("method", "") == method && p.rfind(path, 0) == 0 && q.rfind(query, 0) == 0) ++n;
    }
    return n;
  }
};

TEST_F(SecretsFiles, OpensInTheBucketsRegionAndSavesUnderTheOpenedEtag) {
  // The location "EU" is the old name of eu-west-1, so the region has to be translated before it
  // can be used for the object requests.
  bucket({{"name", "team-eu"}, {"location", "EU"}, {"versioning", "Enabled"}});
  put_object("team-eu", "env/prod.json", encrypted(kPlain));
  managed("prod", "s3://team-eu/env/prod.json", true);

  Json opened = commands->ok("secrets_open", {{"id", "prod"}});
  EXPECT_EQ(json::parse_json_document(opened["plaintext"].get<std::string>()).find("stage_secrets")->find("app/db")
                ->find("PASSWORD")->text,
            "hunter2-long");
  EXPECT_EQ(opened["versioningEnabled"], true);
  EXPECT_EQ(opened["decryptedWithProfile"], "files");
  EXPECT_EQ(opened["wrapperKeys"], Json::array({"stage_secrets"}));
  EXPECT_EQ(opened["repo"]["state"], "missing");
  // The account is the one in the suite's kSecretsKmsArn; no profile is mapped to it in this test,
  // so the file's own profile is named as the fallback.
  EXPECT_EQ(opened["warnings"],
            Json::array({"KMS key account 111111111111 has no mapped profile; saving will use 'files' for it."}));
  commands->ok("secrets_open", {{"id", "prod"}});
  // Two opens have run by now, yet there is one location request: the second is answered from the
  // bucket-region cache, which SetUp empties before each test.
  EXPECT_EQ(count("GET", "/team-eu", "location"), 1);  // the region is looked up once
  // Every object request went to the bucket's own region.
  const Json seen = fake().requests();
  for (const auto& r : seen) {
    if (r.value("path", "") == "/team-eu/env/prod.json") {
      EXPECT_EQ(r.value("region", ""), "eu-west-1");
    }
  }

  std::string edited = "{\n  \"stage_secrets\": {\n    \"app/db\": {\"PASSWORD\": \"changed-value\"}\n  }\n}\n";
  Json saved = commands->ok("secrets_save", {{"id", "prod"}, {"plaintext", edited}, {"baseEtag", opened["object"]["etag"]}});
  ASSERT_EQ(saved["status"], "saved") << saved.dump();
  EXPECT_NE(saved["object"]["etag"], opened["object"]["etag"]);
  EXPECT_TRUE(saved["object"]["versionId"].is_string());
  EXPECT_TRUE(saved["object"]["lastModified"].is_string());
  EXPECT_EQ(saved["repo"]["state"], "same");
  EXPECT_TRUE(saved["repoError"].is_null());
  Json all = versions("team-eu", "env/prod.json");
  // Versions come oldest first: index 0 is the seeded object and index 1 is what the save
  // uploaded.
  ASSERT_EQ(all.size(), 2u);
  // The linked copy receives the very bytes that were uploaded, which is why its state is "same".
  EXPECT_EQ(read_file(home.root() / "repo/prod.json"), all[1]["body"].get<std::string>());
  // The stored body must not show the new password in readable form.
  EXPECT_EQ(all[1]["body"].get<std::string>().find("changed-value"), std::string::npos);
}

TEST_F(SecretsFiles, ConflictsAtReadAndAtWriteWriteNothing) {
  bucket({{"name", "team-us"}, {"location", ""}});
  put_object("team-us", "prod.json", encrypted(kPlain));
  managed("prod", "s3://team-us/prod.json");
  Json opened = commands->ok("secrets_open", {{"id", "prod"}});
  EXPECT_TRUE(opened["versioningEnabled"] == false);
  EXPECT_EQ(opened["warnings"][0],
            "Bucket versioning is not enabled (or not readable). Overwrites cannot be recovered and plans fall back to "
            "ETags.");
  const std::string etag = opened["object"]["etag"];

  // Someone else saves between our open and our save.
  const std::string theirs = encrypted("{\"stage_secrets\": {\"x\": {\"A\": \"theirs-value\"}}}");
  put_object("team-us", "prod.json", theirs);
  // `etag` still names the object as first opened, so the save finds a different one when it reads
  // S3 and stops there.
  Json conflict = commands->ok("secrets_save", {{"id", "prod"}, {"plaintext", kPlain}, {"baseEtag", etag}});
  EXPECT_EQ(conflict, Json({{"status", "conflict"}, {"message", "The file changed in S3 since you opened it."}}));

  // S3 refuses the write itself.
  Json fresh = commands->ok("secrets_open", {{"id", "prod"}});
  // The base ETag is fresh this time, so the comparison at read passes and the conflict can only
  // come from the write. The different sentence shows which of the two checks answered.
  fake().control("POST", "/s3/conflict", {{"count", 1}});
  conflict = commands->ok("secrets_save", {{"id", "prod"}, {"plaintext", kPlain}, {"baseEtag", fresh["object"]["etag"]}});
  EXPECT_EQ(conflict, Json({{"status", "conflict"}, {"message", "The file changed in S3 while saving; nothing was written."}}));
  // This bucket keeps no versions, so the other writer's upload replaced the seeded object.
  // Finding it still at index 0 shows that neither save wrote anything.
  EXPECT_EQ(versions("team-us", "prod.json")[0]["body"], theirs);
}

TEST_F(SecretsFiles, OneMebibyteIsReadAndAByteMoreIsRefused) {
  bucket({{"name", "big-files"}, {"location", "eu-west-1"}});
  auto client = run_task(s3_client_for_bucket("files", "big-files"));
  // The bodies are plain filler, not SOPS documents: reading an object checks its size but does
  // not parse it.
  put_object("big-files", "exact.json", std::string(kMaxEncryptedBytes, 'x'));
  put_object("big-files", "over.json", std::string(kMaxEncryptedBytes + 1, 'x'));
  auto read = [&](const std::string& key) {
    return run_task(read_encrypted_object(client, "files", "big-files", key, std::nullopt, std::nullopt));
  };
  EXPECT_EQ(read("exact.json").bytes.size(), kMaxEncryptedBytes);
  try {
    read("over.json");
    // Reached only when nothing was thrown. FAIL returns from the test rather than throwing, so
    // the catch below does not swallow it.
    FAIL();
  } catch (const UserError& e) {
    EXPECT_STREQ(e.what(), "The encrypted file is larger than 1 MiB.");
  }
  try {
    read("missing.json");
    FAIL();
  } catch (const UserError& e) {
    EXPECT_STREQ(e.what(), "The encrypted file does not exist in S3.");
  }
  // A text the read would refuse is never written over the good object.
  const int puts = count("PUT", "/big-files");
  EXPECT_THROW(run_task(put_encrypted_object(client, "files", "big-files", "exact.json",
                                             std::string(kMaxEncryptedBytes + 1, 'y'), std::nullopt)),
               UserError);
  EXPECT_EQ(count("PUT", "/big-files"), puts);
  // Without an expected ETag the write only creates.
  try {
    // exact.json already exists, so a write that may only create fails, and changed() reports it
    // as a conflict rather than some other S3 failure.
    run_task(put_encrypted_object(client, "files", "big-files", "exact.json", "{}", std::nullopt));
    FAIL();
  } catch (const S3ObjectFailure& e) {
    EXPECT_TRUE(e.changed());
  }
}

TEST_F(SecretsFiles, StatusReportsS3FailuresInsideTheAnswer) {
  bucket({{"name", "status-eu"}, {"location", "eu-west-1"}});
  const std::string body = encrypted(kPlain);
  put_object("status-eu", "a.json", body);
  managed("a", "s3://status-eu/a.json", true);
  managed("gone", "s3://status-eu/gone.json", true);
  // Both managed files are linked to this one copy. It matches the object of "a", while "gone" has
  // no object to compare with, so the same bytes give "same" for one and "differs" for the other.
  std::ofstream(home.root() / "repo/prod.json") << body;

  Json a = commands->ok("secrets_file_status", {{"id", "a"}});
  EXPECT_EQ(a["repo"]["state"], "same");
  EXPECT_EQ(a["versioningEnabled"], false);
  EXPECT_TRUE(a["error"].is_null());
  EXPECT_EQ(a["object"]["size"], body.size());
  const std::string at = a["checkedAt"];
  // Twenty characters is a UTC time in whole seconds, such as 2024-01-02T03:04:05Z.
  EXPECT_EQ(at.size(), 20u);
  EXPECT_EQ(at.back(), 'Z');

  Json gone = commands->ok("secrets_file_status", {{"id", "gone"}});
  EXPECT_TRUE(gone["object"].is_null());
  EXPECT_TRUE(gone["versioningEnabled"].is_null());
  EXPECT_EQ(gone["error"], "The encrypted file does not exist in S3.");
  EXPECT_EQ(gone["repo"]["state"], "differs");
  EXPECT_TRUE(gone["repo"]["s3Sha256"].is_null());
  // An unknown id refuses the command itself, unlike a missing S3 object, which is reported in the
  // `error` field of a successful answer.
  EXPECT_EQ(commands->refused("secrets_file_status", {{"id", "nope"}}),
            "That managed file no longer exists. Reload the workspace.");
}

// With GetBucketLocation refused, HeadBucket's answer names the bucket's region in
// x-amz-bucket-region whether it succeeds, redirects (301), refuses (403) or calls the request
// bad (400); without that header the bucket cannot be located.
TEST_F(SecretsFiles, HeadBucketNamesTheRegionEvenWhenItRedirectsOrRefuses) {
  const struct {
    const char* profile;
    Json bucket;
    std::string want;  // the client's region, or the refusal
  } cases[] = {
      {"files", {{"name", "head-ok"}, {"location", ""}, {"denyLocation", true}}, "us-east-1"},
      {"files", {{"name", "head-moved"}, {"location", "eu-west-1"}, {"denyLocation", true}}, "eu-west-1"},
      {"files", {{"name", "legacy-eu"}, {"location", "EU"}, {"denyLocation", true}}, "eu-west-1"},
      {"denied", {{"name", "refused-ap"}, {"location", "ap-south-1"}}, "ap-south-1"},
      {"files", {{"name", "bad-sa"}, {"location", "sa-east-1"}, {"denyLocation", true}, {"headStatus", 400}},
       "sa-east-1"},
      {"files", {{"name", "silent-eu"}, {"location", "eu-west-1"}, {"denyLocation", true}, {"headRegion", false}},
       "AWS profile 'files' lacks permission to locate the bucket."},
      {"denied", {{"name", "silent-us"}, {"location", ""}, {"headRegion", false}},
       "AWS profile 'denied' lacks permission to locate the bucket."},
  };
  for (const auto& c : cases) {
    bucket(c.bucket);
    const std::string name = c.bucket["name"];
    std::string got;
    try {
      // `got` takes either the region or the refusal's sentence, so one comparison serves both
      // kinds of row.
      got = run_task(s3_client_for_bucket(c.profile, name)).region();
    } catch (const UserError& e) {
      got = e.what();
    }
    EXPECT_EQ(got, c.want) << name;
    EXPECT_EQ(count("GET", "/" + name, "location"), 1) << name;
    // One HEAD per bucket also covers the redirect row: the region is taken from the 301 answer
    // itself, without a second HEAD.
    EXPECT_EQ(count("HEAD", "/" + name), 1) << name;
  }
}

TEST_F(SecretsFiles, BucketRegionFallsBackToHeadBucketAndNamesTheProfileWhenDenied) {
  bucket({{"name", "no-location"}, {"location", ""}, {"denyLocation", true}});
  auto client = run_task(s3_client_for_bucket("files", "no-location"));
  // The profile's region is ap-south-1, so us-east-1 can only have come from looking up the
  // bucket.
  EXPECT_EQ(client.region(), "us-east-1");
  EXPECT_EQ(count("HEAD", "/no-location"), 1);

  // A refused HeadBucket that does not name the region either: the bucket cannot be located.
  bucket({{"name", "denied-bucket"}, {"location", "eu-west-1"}, {"headRegion", false}});
  try {
    run_task(s3_client_for_bucket("denied", "denied-bucket"));
    FAIL();
  } catch (const UserError& e) {
    EXPECT_STREQ(e.what(), "AWS profile 'denied' lacks permission to locate the bucket.");
  }
  // Nothing in the registry for the id: no AWS request is made.
  const auto before = fake().requests().size();
  EXPECT_EQ(commands->refused("secrets_open", {{"id", "nope"}}),
            "That managed file no longer exists. Reload the workspace.");
  EXPECT_EQ(fake().requests().size(), before);
}

}  // namespace

}  // namespace secrets_files_itest
