// Pulling the encrypted object into the repository copy and pushing a proven copy back, through
// the dispatcher, against the fake AWS endpoint's S3 objects and the stand-in sops.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "core/json/json_document.hpp"
#include "core/text/base64.hpp"
#include "core/text/hash.hpp"
#include "secrets/managed_file_checks.hpp"
#include "secrets/secrets_s3.hpp"
#include "secrets/secrets_suite.hpp"
#include "secrets/sops_runs.hpp"
#include "secrets/workspace_registry.hpp"

namespace repo_sync_itest {

using namespace calderix;
using namespace calderix::secrets;
using namespace calderix::testing;

// A named namespace: the unity build puts this file beside the other secrets suites.
namespace repo_sync_itest {
namespace {

const std::string kPlain = "{\n  \"stage_secrets\": {\n    \"app/db\": {\"PASSWORD\": \"hunter2-long\"}\n  }\n}\n";
const std::string kBucket = "repo-sync";

unsigned mode_of(const std::filesystem::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

class RepoSync : public SecretsSuite<RepoSync> {
 protected:
  RepoSync()
      : SecretsSuite("[profile files]\nregion = eu-west-1\n",
                     static_keys("files", "AKIDSECRETSS3", "fake-secret-key")) {}

  void SetUp() override {
    SecretsSuite::SetUp();
    if (IsSkipped()) return;
    std::filesystem::create_directories(home.root() / "repo");
    fake().control("POST", "/s3/buckets", {{"name", kBucket}, {"location", "eu-west-1"}, {"versioning", "Enabled"}});
    body = encrypted(kPlain);
    etag = put("prod.json", body);
    managed("linked", "s3://" + kBucket + "/prod.json", true);
    managed("unlinked", "s3://" + kBucket + "/prod.json", false);
  }

  std::string put(const std::string& key, const std::string& bytes) { return put_object(kBucket, key, bytes); }
  Json versions(const std::string& key) { return SecretsSuite::versions(kBucket, key); }
  void managed(const std::string& id, const std::string& uri, bool linked) {
    ManagedFile f = direct_file(id, uri, "files");
    if (linked) f.git_path = copy_path().string();
    add_managed_file(f);
  }
  std::filesystem::path copy_path() const { return home.root() / "repo/prod.json"; }
  void write_copy(const std::string& bytes) { std::ofstream(copy_path(), std::ios::binary) << bytes; }
  Json push_args(const std::string& id, const std::string& sha) {
    return {{"id", id}, {"expectedEtag", etag}, {"expectedRepoSha256", sha}};
  }

  std::string body;
  std::string etag;
};

TEST_F(RepoSync, PullCreatesTheCopyAndKeepsAnExistingCopysMode) {
  Json status = commands->ok("secrets_repo_pull", {{"id", "linked"}, {"expectedEtag", etag}});
  EXPECT_EQ(status["state"], "same");
  EXPECT_EQ(status["repoSha256"], sha256_hex(body));
  EXPECT_EQ(status["s3Sha256"], sha256_hex(body));
  EXPECT_TRUE(status["message"].is_null());
  EXPECT_EQ(read_file(copy_path()), body);
  EXPECT_EQ(mode_of(copy_path()), 0644u);

  // An existing copy keeps its own permission bits and is replaced whole.
  write_copy("old");
  ::chmod(copy_path().c_str(), 0600);
  commands->ok("secrets_repo_pull", {{"id", "linked"}, {"expectedEtag", etag}});
  EXPECT_EQ(read_file(copy_path()), body);
  EXPECT_EQ(mode_of(copy_path()), 0600u);
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.root() / "repo"), {}), 1);
}

TEST_F(RepoSync, PullRefusalsLeaveTheCopyAsItWas) {
  managed("plain", "s3://" + kBucket + "/plain.json", true);
  managed("binary", "s3://" + kBucket + "/binary.json", true);
  managed("gone", "s3://" + kBucket + "/gone.json", true);
  const std::string plain_etag = put("plain.json", "{\"stage_secrets\": {}}");
  // Bytes that are not UTF-8 go up through our own client (the control API speaks JSON).
  auto client = run_task(s3_client_for_bucket("files", kBucket));
  const std::string binary_etag =
      run_task(put_encrypted_object(client, "files", kBucket, "binary.json", "{\"a\": \"\xff\"}", std::nullopt)).etag;
  struct Case {
    std::string id;
    std::string etag;
    std::string sentence;
  };
  const std::vector<Case> cases = {
      {"nope", etag, "That managed file no longer exists. Reload the workspace."},
      {"unlinked", etag, "This file has no linked repository copy."},
      {"linked", "\"stale\"", "The S3 object changed since it was read."},
      {"gone", etag, "The encrypted file does not exist in S3."},
      {"binary", binary_etag, "Encrypted file is not UTF-8."},
      {"plain", plain_etag, "File has no \"sops\" metadata; it is not SOPS-encrypted."},
  };
  write_copy("kept");
  for (const auto& c : cases) {
    EXPECT_EQ(commands->refused("secrets_repo_pull", {{"id", c.id}, {"expectedEtag", c.etag}}), c.sentence) << c.id;
    EXPECT_EQ(read_file(copy_path()), "kept") << c.id;
  }
  // Another changing operation on the same file: refused at once, nothing read.
  FileLockPermit held = lock_managed_file("linked");
  EXPECT_EQ(commands->refused("secrets_repo_pull", {{"id", "linked"}, {"expectedEtag", etag}}),
            "Another operation on this file is still running.");
  held.reset();
  EXPECT_EQ(read_file(copy_path()), "kept");
  // The folder of the copy is gone: the path's own sentence.
  std::filesystem::remove_all(home.root() / "repo");
  EXPECT_EQ(commands->refused("secrets_repo_pull", {{"id", "linked"}, {"expectedEtag", etag}}),
            "The file's directory does not exist.");
}

TEST_F(RepoSync, PushUploadsAProvenCopyUnderTheExpectedEtag) {
  const std::string edited = encrypted("{\"stage_secrets\": {\"app/db\": {\"PASSWORD\": \"rotated-value\"}}}");
  write_copy(edited);
  Json outcome = commands->ok("secrets_repo_push", push_args("linked", sha256_hex(edited)));
  ASSERT_EQ(outcome["status"], "saved") << outcome.dump();
  EXPECT_NE(outcome["object"]["etag"], etag);
  EXPECT_TRUE(outcome["object"]["versionId"].is_string());
  EXPECT_TRUE(outcome["object"]["lastModified"].is_null());  // not read back
  EXPECT_EQ(outcome["object"]["size"], edited.size());
  EXPECT_EQ(outcome["repo"]["state"], "same");
  EXPECT_TRUE(outcome["repoError"].is_null());
  Json all = versions("prod.json");
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[1]["body"], edited);
  EXPECT_EQ(read_file(copy_path()), edited);  // the copy is never changed by a push

  // The page's ETag is now stale: the conditional write is refused and reported in the answer.
  Json conflict = commands->ok("secrets_repo_push", push_args("linked", sha256_hex(edited)));
  EXPECT_EQ(conflict, Json({{"status", "conflict"},
                            {"message", "The file changed in S3 since it was compared; nothing was uploaded."}}));
  EXPECT_EQ(versions("prod.json").size(), 2u);
}

TEST_F(RepoSync, PushRefusalsUploadNothing) {
  // A copy edited by hand: one value's data swapped, so its MAC no longer matches.
  std::string tampered = body;
  const std::string was = encode_base64("hunter2-long"), now = encode_base64("hacked-value");
  ASSERT_NE(tampered.find(was), std::string::npos);
  tampered.replace(tampered.find(was), was.size(), now);
  const std::string no_wrapper = encrypted("{\"other\": {\"app/db\": {\"K\": \"value-123\"}}}");
  const std::string exact(kMaxEncryptedBytes, ' ');
  const std::string over(kMaxEncryptedBytes + 1, ' ');
  const std::string binary = "{\"a\": \"\xff\"}";
  struct Case {
    std::string name;
    std::string copy;    // written as the repository copy first
    std::string id;
    std::optional<std::string> sha;  // none: the copy's own digest
    std::string sentence;
  };
  auto upper = [](std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  };
  const std::vector<Case> cases = {
      {"unknown id", body, "nope", std::nullopt, "That managed file no longer exists. Reload the workspace."},
      {"not linked", body, "unlinked", std::nullopt, "This file has no linked repository copy."},
      {"no digest seen", body, "linked", "", "The repository file changed since it was compared. Refresh and review again."},
      {"upper-case digest", body, "linked", upper(sha256_hex(body)),
       "The repository file changed since it was compared. Refresh and review again."},
      {"over 1 MiB", over, "linked", std::nullopt, "The encrypted file is larger than 1 MiB."},
      // Exactly 1 MiB is read; it then fails as a document.
      {"exactly 1 MiB", exact, "linked", std::nullopt, "File is not valid JSON; only SOPS JSON files are supported."},
      {"not UTF-8", binary, "linked", std::nullopt, "Repository file is not UTF-8."},
      {"hand-edited", tampered, "linked", std::nullopt,
       "SOPS MAC mismatch: the encrypted file was modified outside SOPS or is corrupt. Nothing was decrypted."},
      {"no wrapper", no_wrapper, "linked", std::nullopt, "The document has no \"stage_secrets\" wrapper key."},
  };
  for (const auto& c : cases) {
    write_copy(c.copy);
    EXPECT_EQ(commands->refused("secrets_repo_push", push_args(c.id, c.sha.value_or(sha256_hex(c.copy)))), c.sentence)
        << c.name;
  }
  write_copy(body);
  FileLockPermit held = lock_managed_file("linked");
  EXPECT_EQ(commands->refused("secrets_repo_push", push_args("linked", sha256_hex(body))),
            "Another operation on this file is still running.");
  held.reset();
  // A missing copy cannot be examined.
  std::filesystem::remove(copy_path());
  EXPECT_EQ(commands->refused("secrets_repo_push", push_args("linked", sha256_hex(body))), "File does not exist.");

  Json all = versions("prod.json");
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0]["body"], body);
}

}  // namespace
}  // namespace repo_sync_itest

}  // namespace repo_sync_itest
