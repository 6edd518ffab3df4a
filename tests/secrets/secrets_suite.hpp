// The fixture of the secrets suites that run commands through the dispatcher: one fake AWS
// endpoint per suite (reset before each test), the suite's AWS profiles in a temporary home and
// pointed at that endpoint, the bucket-region cache emptied, a whole back end to call commands
// on, and the stand-in sops (tests/fakes/sops) stored as the sops path unless the suite asks for
// none. Its helpers seed and read the fake's S3 objects and build managed files.
//   class RepoSync : public SecretsSuite<RepoSync> {
//    protected:
//     RepoSync() : SecretsSuite("[profile files]\n", static_keys("files", "AKID…", "secret")) {}
//   };
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "core/json/json_document.hpp"
#include "secrets/secrets_s3.hpp"
#include "secrets/sops_runs.hpp"
#include "secrets/workspace_registry.hpp"
#include "support/aws_profiles.hpp"
#include "support/command_harness.hpp"
#include "support/fake_aws_suite.hpp"
#include "support/run_task.hpp"
#include "support/temp_home.hpp"

namespace calderix::testing {

// The KMS key the suites' documents are encrypted to, and its account.
inline const std::string kSecretsKmsArn = "arn:aws:kms:eu-west-1:111111111111:key/aaaa-1";

template <class Suite>
class SecretsSuite : public FakeAwsSuite<Suite> {
 protected:
  enum class Sops { stored, none };

  SecretsSuite(std::string config, std::string credentials, Sops sops = Sops::stored)
      : config_(std::move(config)), credentials_(std::move(credentials)), sops_(sops) {}

  void SetUp() override {
    FakeAwsSuite<Suite>::SetUp();
    if (::testing::Test::IsSkipped()) return;
    use_aws_profiles(home, config_, credentials_, this->fake().url());
    secrets::clear_bucket_region_cache();
    commands.emplace(BackendOptions{.runtime = {2, 4}, .open_activity_log = false, .install_panic_hook = false},
                     std::chrono::seconds(60));
    if (sops_ == Sops::stored) secrets::store_tool_paths(secrets::ToolPaths{sops_path(), std::nullopt});
  }
  void TearDown() override {
    commands.reset();
    forget_aws_profiles();
  }

  static std::string sops_path() { return FakeAws::source_dir() + "/tests/fakes/sops/sops"; }

  // The document encrypted by the stand-in sops to kSecretsKmsArn, as a file called `file_name`
  // of a managed file read with the profile "files".
  static std::string encrypted(const std::string& plain, const std::string& file_name = "prod.json") {
    secrets::SopsKmsEntry k;
    k.arn = kSecretsKmsArn;
    k.account = "111111111111";
    secrets::EncryptRequest r;
    r.sops_path = sops_path();
    r.plaintext = plain;
    r.keys = {k};
    r.file_name = file_name;
    r.document = json::parse_json_document(plain);
    r.file.s3_profile = "files";
    return run_task(secrets::sops_encrypt(std::move(r)));
  }

  // Puts one object into the fake's S3; answers its ETag.
  std::string put_object(const std::string& bucket, const std::string& key, const std::string& body) {
    return this->fake().control("POST", "/s3/objects", {{"bucket", bucket}, {"key", key}, {"body", body}})["etag"];
  }
  // Every version the fake's S3 holds of the key, oldest first.
  Json versions(const std::string& bucket, const std::string& key) {
    return this->fake().control("GET", "/s3/objects/" + bucket + "/" + key)["versions"];
  }

  // A managed file in direct mode over the object at `uri`, read with the profile "files" and
  // deployed with `target_profile` to eu-west-1; its label is its id.
  static secrets::ManagedFile direct_file(const std::string& id, const std::string& uri,
                                          const std::string& target_profile) {
    secrets::ManagedFile f;
    f.id = id;
    f.label = id;
    f.s3_uri = uri;
    f.s3_profile = "files";
    f.deploy_mode = "direct";
    f.wrapper_key = "stage_secrets";
    f.target = secrets::DirectTarget{target_profile, "eu-west-1"};
    return f;
  }

  TempHome home;
  std::optional<CommandHarness> commands;

 private:
  std::string config_;
  std::string credentials_;
  Sops sops_;
};

}  // namespace calderix::testing
