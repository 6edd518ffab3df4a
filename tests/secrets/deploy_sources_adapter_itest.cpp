// The deploy commands through the dispatcher on the real file side: the workspace on disk, the
// encrypted object in the fake AWS endpoint's S3, the stand-in sops (tests/fakes/sops) and
// Secrets Manager and STS of the same endpoint.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "core/json/json_document.hpp"
#include "secrets/secrets_s3.hpp"
#include "secrets/secrets_suite.hpp"
#include "secrets/sops_runs.hpp"
#include "secrets/workspace_registry.hpp"

namespace deploy_sources_adapter_itest {

using namespace calderix;
using namespace calderix::secrets;
using namespace calderix::testing;

// Named so its helpers stay apart from the other files of the same build batch.
namespace deploy_on_files {
namespace {

const std::string kPlain =
    "{\n  \"stage_secrets\": {\n    \"app/db\": {\"PASSWORD\": \"hunter2-long\", \"PORT\": 5432},\n"
    "    \"app/api\": {\"KEY\": \"api-key-value\"}\n  }\n}\n";

class DeployOnFiles : public SecretsSuite<DeployOnFiles> {
 protected:
  // "files" reads the bucket, "deploy" writes Secrets Manager.
  DeployOnFiles()
      : SecretsSuite("[profile files]\nregion = eu-west-1\n[profile deploy]\nregion = eu-west-1\n",
                     static_keys("files", "AKIDSECRETSS3", "fake-secret-key") +
                         static_keys("deploy", "AKIDFAKESM", "fake-secret-key")) {}

  void SetUp() override {
    SecretsSuite::SetUp();
    if (IsSkipped()) return;
    fake().control("POST", "/s3/buckets", {{"name", "team-eu"}, {"location", "eu-west-1"}, {"versioning", "Enabled"}});
  }

  void put_object(const std::string& key, const std::string& body) { SecretsSuite::put_object("team-eu", key, body); }
  void managed(const std::string& id, const std::string& key) {
    add_managed_file(direct_file(id, "s3://team-eu/" + key, "deploy"));
  }
  Json world() { return fake().control("POST", "/secretsmanager/world", {{"region", "eu-west-1"}}); }
};

// A plan reads the object from S3, decrypts it with sops and compares each secret with Secrets
// Manager; its apply writes them and the outcome lands in the workspace file.
TEST_F(DeployOnFiles, PlanAndApplyReadTheDecryptedObjectAndRecordTheDeploy) {
  put_object("env/prod.json", encrypted(kPlain));
  managed("prod", "env/prod.json");
  fake().control("POST", "/secretsmanager/seed",
                 {{"region", "eu-west-1"}, {"name", "app/db"}, {"value", R"({"PASSWORD":"old-value","PORT":5432})"}});

  const Json plan = commands->ok("secrets_plan_direct", {{"id", "prod"}});
  ASSERT_EQ(plan["items"].size(), 2u) << plan.dump();
  EXPECT_EQ(plan["items"][0]["name"], "app/db");
  EXPECT_EQ(plan["items"][0]["diff"]["action"], "update");
  EXPECT_EQ(plan["items"][1]["name"], "app/api");
  EXPECT_EQ(plan["items"][1]["diff"]["action"], "create");
  EXPECT_EQ(plan["versioningEnabled"], true);
  // The caller as STS names the profile's keys.
  EXPECT_EQ(plan["callerArn"], "arn:aws:iam::123456789012:user/AKIDFAKESM");
  EXPECT_EQ(plan["fingerprint"]["account"], "123456789012");
  EXPECT_TRUE(plan["fingerprint"]["s3VersionId"].is_string());

  const Json fp = plan["fingerprint"];
  const Json confirmation = {{"account", fp["account"]}, {"profile", "deploy"}, {"region", "eu-west-1"},
                             {"create", 1}, {"update", 1}};
  const Json applied =
      commands->ok("secrets_apply_direct", {{"id", "prod"}, {"fingerprint", fp}, {"confirmation", confirmation}});
  ASSERT_EQ(applied["status"], "applied") << applied.dump();
  EXPECT_EQ(applied["lastDeploy"]["created"], 1);
  EXPECT_EQ(applied["lastDeploy"]["updated"], 1);

  std::map<std::string, std::string> values;
  const Json w = world();
  for (const auto& s : w["secrets"]) {
    for (const auto& v : s["versions"]) {
      for (const auto& stage : v["stages"])
        if (stage == "AWSCURRENT") values[s["Name"]] = v["string"];
    }
  }
  EXPECT_EQ(values["app/api"], R"({"KEY":"api-key-value"})") << w.dump();
  EXPECT_EQ(values["app/db"], R"({"PASSWORD":"hunter2-long","PORT":5432})");

  const SecretsRegistry stored = load_workspace();
  ASSERT_TRUE(stored.files.at(0).last_deploy);
  EXPECT_EQ(stored.files[0].last_deploy->mode, "direct");
  EXPECT_EQ(stored.files[0].last_deploy->s3_etag, fp["s3Etag"].get<std::string>());
}

// A Terraform target's status compares the repository copy with the object S3 holds now.
TEST_F(DeployOnFiles, TerraformStatusSeesTheRepositoryCopyAgainstS3) {
  const std::string object = encrypted(kPlain);
  put_object("env/tf.json", object);
  const std::filesystem::path work = home.root() / "infra";
  std::filesystem::create_directories(work / ".terraform");
  ManagedFile f;
  f.id = "tf";
  f.label = "tf";
  f.s3_uri = "s3://team-eu/env/tf.json";
  f.s3_profile = "files";
  f.deploy_mode = "terraform";
  f.wrapper_key = "stage_secrets";
  f.git_path = (work / "secrets.json").string();
  f.terraform_targets.push_back({"t1", "Prod", work.string(), {}, {}, "deploy"});
  add_managed_file(f);

  struct Case {
    const char* name;
    std::optional<std::string> copy;  // none: no file at the repository path
    const char* state;
  };
  const Case cases[] = {
      {"no copy", std::nullopt, "missing"},
      {"same bytes", object, "same"},
      {"other bytes", std::string("{}"), "differs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.copy) std::ofstream(work / "secrets.json", std::ios::binary) << *c.copy;
    const Json status = commands->ok("secrets_terraform_status", {{"id", "tf"}, {"targetId", "t1"}});
    EXPECT_EQ(status["repo"]["state"], c.state) << status.dump();
    EXPECT_EQ(status["initialized"], true);
    EXPECT_EQ(status["repoInsideWorkingDir"], true);
    EXPECT_TRUE(status["object"]["etag"].is_string());
  }
}

// Failures of the file side reach the deploy command as their own sentences.
TEST_F(DeployOnFiles, FileSideFailuresAreTheSentences) {
  struct Case {
    const char* id;
    std::optional<std::string> object;  // none: nothing in S3
    const char* expected;
  };
  const Case cases[] = {
      {"gone", std::nullopt, "The encrypted file does not exist in S3."},
      {"nowrapper", std::string("{\n  \"other\": {}\n}\n"), "stage_secrets"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string key = std::string("env/") + c.id + ".json";
    if (c.object) put_object(key, encrypted(*c.object));
    managed(c.id, key);
    const std::string sentence = commands->refused("secrets_plan_direct", {{"id", c.id}});
    EXPECT_NE(sentence.find(c.expected), std::string::npos) << sentence;
    EXPECT_EQ(sentence.find("not available"), std::string::npos) << sentence;
  }
}

}  // namespace
}  // namespace deploy_on_files

}  // namespace deploy_sources_adapter_itest
