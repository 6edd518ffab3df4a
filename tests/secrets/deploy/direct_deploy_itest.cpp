// Direct deploys against the fake AWS endpoint's Secrets Manager world: the plan, the apply's
// stale answers and its writes, idempotent tokens, and what lands in AWS.
#include "secrets/deploy/direct_deploy.hpp"

#include <gtest/gtest.h>

#include <boost/asio/thread_pool.hpp>

#include "aws/http/http_client.hpp"
#include "core/text/hash.hpp"
#include "secrets/deploy/deploy_stand_in.hpp"
#include "secrets/deploy/write_identity.hpp"
#include "support/aws_profiles.hpp"
#include "support/fake_aws.hpp"
#include "support/run_task.hpp"
#include "support/temp_home.hpp"

namespace calderix::secrets::deploy {
namespace {

using calderix::testing::FakeAws;
using calderix::testing::run_task;

FakeAws* fake = nullptr;

DesiredSecret secret(const std::string& name, const std::string& value, std::map<std::string, std::string> keys) {
  DesiredSecret d;
  d.name = name;
  d.secret_string = value;
  d.sha256 = sha256_hex(value);
  d.keys = std::move(keys);
  return d;
}

class DirectDeploy : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fake = new FakeAws();
    // The program hands the shared HTTP client the runtime's blocking pool; here a pool of our own.
    pool = new asio::thread_pool(2);
    aws::set_default_http_client(std::make_shared<aws::HttpClient>(pool));
  }
  static void TearDownTestSuite() {
    aws::set_default_http_client(std::make_shared<aws::HttpClient>());
    pool->join();
    delete pool;
    pool = nullptr;
    delete fake;
    fake = nullptr;
  }
  static inline asio::thread_pool* pool = nullptr;
  void SetUp() override {
    if (!fake || !fake->available()) GTEST_SKIP() << "node or the fake endpoint is not available";
    calderix::testing::write_aws_profiles(
        home, "[profile deploy]\nregion = eu-west-1\n[profile denied]\nregion = eu-west-1\n",
        calderix::testing::static_keys("deploy", "AKIDFAKESM", "fake-secret-key") +
            calderix::testing::static_keys("denied", "AKIDDENIEDSM", "fake-secret-key"));
    ::setenv("AWS_ENDPOINT_URL", fake->url().c_str(), 1);
    fake->reset();
    ManagedFile file;
    file.id = "f1";
    file.label = "App";
    file.s3_uri = "s3://bucket/app/prod.enc.json";
    file.s3_profile = "deploy";
    file.deploy_mode = "direct";
    file.target = DirectTarget{"deploy", "eu-west-1"};
    sources.files.push_back(file);
    ManagedDocument doc;
    doc.secrets.push_back(secret("app/prod/db", R"({"password":"pw-1","user":"app"})",
                                 {{"password", "\"pw-1\""}, {"user", "\"app\""}}));
    doc.secrets.push_back(secret("app/prod/api", R"({"key":"k-1"})", {{"key", "\"k-1\""}}));
    doc.versioning_enabled = true;
    sources.document = doc;
  }
  void TearDown() override { ::unsetenv("AWS_ENDPOINT_URL"); }

  Json seed(const Json& doc) { return fake->control("POST", "/secretsmanager/seed", doc); }
  Json world() { return fake->control("POST", "/secretsmanager/world", {{"region", "eu-west-1"}}); }
  const Json* secret_in_world(const Json& w, const std::string& name) {
    for (const auto& s : w["secrets"]) {
      if (s["Name"] == name) return &s;
    }
    return nullptr;
  }
  DirectPlan plan() { return run_task(plan_direct_deploy(sources, "f1")); }
  static ApplyConfirmation confirm(const DirectPlan& p) {
    ApplyConfirmation c{p.fingerprint.account, p.fingerprint.profile, p.fingerprint.region, 0, 0};
    for (const auto& s : p.fingerprint.secrets) {
      c.create += s.action == "create";
      c.update += s.action == "update";
    }
    return c;
  }
  DirectApplyResult apply(const DirectPlan& p) {
    return run_task(apply_direct_deploy(sources, "f1", p.fingerprint, confirm(p)));
  }

  calderix::testing::TempHome home;
  stand_in::StandInSources sources;
};

TEST_F(DirectDeploy, PlanApplyAndApplyAgain) {
  seed({{"name", "app/prod/old"}, {"value", "{}"}, {"tags", {{{"Key", "tolvane:source"}, {"Value", "s3://bucket/app/prod.enc.json"}}}}});
  seed({{"name", "app/prod/other"}, {"value", "{}"}});
  seed({{"name", "elsewhere"}, {"value", "{}"}, {"tags", {{{"Key", "tolvane:source"}, {"Value", "s3://bucket/other.json"}}}}});
  const DirectPlan p = plan();
  ASSERT_EQ(p.items.size(), 2u);
  EXPECT_EQ(p.items[0].diff.action, "create");
  EXPECT_EQ(p.items[1].diff.action, "create");
  ASSERT_EQ(p.orphans.size(), 2u);
  EXPECT_EQ(p.orphans[0].name, "app/prod/old");
  EXPECT_TRUE(p.orphans[0].from_this_file);
  EXPECT_EQ(p.orphans[1].name, "app/prod/other");
  EXPECT_FALSE(p.orphans[1].from_this_file);
  EXPECT_EQ(p.fingerprint.account, "123456789012");
  EXPECT_EQ(p.fingerprint.s3_etag, "\"etag-1\"");

  const DirectApplyResult first = apply(p);
  ASSERT_EQ(first.status, "applied");
  ASSERT_EQ(first.results.size(), 2u);
  EXPECT_EQ(first.results[0].status, "created");
  EXPECT_EQ(first.results[1].status, "created");
  ASSERT_TRUE(first.last_deploy);
  EXPECT_EQ(first.last_deploy->created, 2u);
  EXPECT_EQ(first.last_deploy->target, "123456789012 \u00b7 deploy \u00b7 eu-west-1");
  EXPECT_EQ(sources.recorded.size(), 1u);

  // What AWS holds: the value, its version from the token, and the source tags.
  const Json w = world();
  const Json* db = secret_in_world(w, "app/prod/db");
  ASSERT_NE(db, nullptr);
  EXPECT_EQ((*db)["versions"][0]["string"], R"({"password":"pw-1","user":"app"})");
  EXPECT_EQ((*db)["versions"][0]["id"],
            client_request_token("ver-1", "app/prod/db", sha256_hex(R"({"password":"pw-1","user":"app"})"), std::nullopt));
  const Json expected_tags = Json::array({{{"Key", "tolvane:source"}, {"Value", "s3://bucket/app/prod.enc.json"}},
                                          {{"Key", "tolvane:source-version"}, {"Value", "ver-1"}},
                                          {{"Key", "tolvane:sha256"}, {"Value", sha256_hex(R"({"password":"pw-1","user":"app"})")}}});
  EXPECT_EQ((*db)["Tags"], expected_tags);

  // The same plan again: every value is already there.
  const DirectApplyResult second = apply(p);
  ASSERT_EQ(second.status, "applied");
  EXPECT_EQ(second.results[0].status, "alreadyApplied");
  EXPECT_EQ(second.results[1].status, "alreadyApplied");
  EXPECT_EQ(second.last_deploy->updated, 2u);
  EXPECT_EQ(second.last_deploy->created, 0u);

  const DirectPlan after = plan();
  EXPECT_EQ(after.items[0].diff.action, "unchanged");
  EXPECT_EQ(after.items[1].diff.action, "unchanged");
}

TEST_F(DirectDeploy, EveryStaleRow) {
  const DirectPlan p = plan();
  struct Case {
    const char* name;
    std::function<void(DirectPlanFingerprint&)> change_plan;
    std::function<void()> change_world;
    std::vector<std::string> reasons;
  };
  const Case cases[] = {
      {"another file", [](DirectPlanFingerprint& f) { f.file_id = "f2"; }, [] {},
       {"The file's deploy target changed after this plan."}},
      {"another region", [](DirectPlanFingerprint& f) { f.region = "us-east-1"; }, [] {},
       {"The file's deploy target changed after this plan."}},
      {"another account", [](DirectPlanFingerprint&) {}, [this] { sources.caller.account = "999999999999"; },
       {"Profile 'deploy' now resolves to account 999999999999, not 123456789012."}},
      {"object rewritten", [](DirectPlanFingerprint&) {}, [this] { sources.object.info.etag = "\"etag-2\""; },
       {"The encrypted file in S3 changed after this plan was made."}},
      {"same bytes, new version", [](DirectPlanFingerprint&) {}, [this] { sources.object.info.version_id = "ver-2"; },
       {"The encrypted file in S3 changed after this plan was made."}},
      {"conditional read refused", [](DirectPlanFingerprint&) {},
       [this] { sources.document_failure = "The S3 object changed since it was read."; },
       {"The encrypted file in S3 changed after this plan was made."}},
      {"document changed", [](DirectPlanFingerprint& f) { f.secrets[1].desired_sha256 = std::string(64, '0'); }, [] {},
       {"The decrypted file no longer matches the plan."}},
      {"secrets moved in AWS",
       [](DirectPlanFingerprint&) {},
       [this] {
         seed({{"name", "app/prod/db"}, {"value", "someone else"}});
         seed({{"name", "app/prod/api"}, {"value", "someone else too"}});
       },
       {"app/prod/db was created after the plan", "app/prod/api was created after the plan"}},
  };
  for (const auto& c : cases) {
    fake->reset();
    const auto saved_caller = sources.caller;
    const auto saved_object = sources.object;
    DirectPlanFingerprint fp = p.fingerprint;
    c.change_plan(fp);
    c.change_world();
    ApplyConfirmation conf = confirm(p);
    const auto r = run_task(apply_direct_deploy(sources, "f1", fp, conf));
    EXPECT_EQ(r.status, "stale") << c.name;
    EXPECT_EQ(r.reasons, c.reasons) << c.name;
    EXPECT_TRUE(sources.recorded.empty()) << c.name;
    EXPECT_TRUE(sources.locked.empty()) << c.name;
    sources.caller = saved_caller;
    sources.object = saved_object;
    sources.document_failure.reset();
  }
  // Nothing was written by any of them.
  fake->reset();
  EXPECT_EQ(world()["secrets"].size(), 0u);
}

TEST_F(DirectDeploy, ChangedAndDeletedAfterThePlanAndAWrongConfirmation) {
  seed({{"name", "app/prod/db"}, {"value", "v0"}});
  seed({{"name", "app/prod/api"}, {"value", "v0"}});
  const DirectPlan p = plan();
  EXPECT_EQ(p.items[0].diff.note, "Current value is not a JSON object; it will be replaced.");
  auto wrong = confirm(p);
  wrong.update += 1;
  try {
    (void)run_task(apply_direct_deploy(sources, "f1", p.fingerprint, wrong));
    FAIL() << "a wrong confirmation was accepted";
  } catch (const UserError& e) {
    EXPECT_STREQ(e.what(), "The confirmation does not match the plan. Review the plan again.");
  }
  EXPECT_TRUE(sources.locked.empty());
  seed({{"name", "app/prod/db"}, {"value", "v1"}});
  fake->control("POST", "/secretsmanager/seed", {{"name", "app/prod/api"}, {"deleted", true}});
  // A deleted secret has no current version any more: it was deleted after the plan.
  const auto r = apply(p);
  EXPECT_EQ(r.status, "stale");
  EXPECT_EQ(r.reasons, (std::vector<std::string>{"app/prod/db changed after the plan",
                                                  "app/prod/api was deleted after the plan"}));
}

TEST_F(DirectDeploy, BlockedFailedAndTagOnlyItems) {
  // db: scheduled for deletion; api: same value, so only the tags change; a third secret whose
  // write is refused, followed by one that is still written.
  seed({{"name", "app/prod/db"}, {"value", "{}"}, {"deleted", true}});
  seed({{"name", "app/prod/api"}, {"value", R"({"key":"k-1"})"}});
  seed({{"name", "denied-write/x"}, {"value", "{}"}});
  sources.document->secrets.push_back(secret("denied-write/x", R"({"a":1})", {{"a", "1"}}));
  sources.document->secrets.push_back(secret("app/prod/new", R"({"b":2})", {{"b", "2"}}));
  sources.document->secrets[1].description = "API key";
  const DirectPlan p = plan();
  EXPECT_EQ(p.items[0].diff.action, "blocked");
  EXPECT_EQ(p.items[1].diff.action, "update");
  EXPECT_FALSE(p.items[1].diff.value_changed);
  const auto api_version = p.items[1].current_version_id;
  const auto r = apply(p);
  ASSERT_EQ(r.status, "applied");
  ASSERT_EQ(r.results.size(), 4u);
  EXPECT_EQ(r.results[0].status, "notAttempted");
  EXPECT_EQ(r.results[0].message, "Scheduled for deletion in AWS.");
  EXPECT_EQ(r.results[1].status, "updated");
  EXPECT_EQ(r.results[1].version_id, api_version);  // no new value was written
  EXPECT_EQ(r.results[2].status, "failed");
  ASSERT_TRUE(r.results[2].message);
  EXPECT_NE(r.results[2].message->find("deploy"), std::string::npos) << *r.results[2].message;
  EXPECT_EQ(r.results[3].status, "created");
  EXPECT_EQ(r.last_deploy->created, 1u);
  EXPECT_EQ(r.last_deploy->updated, 1u);
  EXPECT_EQ(r.last_deploy->failed, 2u);
  const Json w = world();
  EXPECT_EQ((*secret_in_world(w, "app/prod/api"))["Description"], "API key");
  EXPECT_EQ((*secret_in_world(w, "app/prod/api"))["versions"].size(), 1u);
}

TEST_F(DirectDeploy, RevealReadsOneMember) {
  seed({{"name", "app/prod/db"}, {"value", R"({"password":"pw","port":5432,"nested":{"b":1, "a":null}})"}});
  struct Case {
    std::string name, key;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"app/prod/db", "password", "pw"},      {"app/prod/db", "port", "5432"},
      {"app/prod/db", "nested", R"({"a":null,"b":1})"}, {"app/prod/db", "Password", std::nullopt},
      {"app/prod/none", "password", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run_task(reveal_deployed_value(sources, "f1", c.name, c.key)), c.want) << c.key;
  }
  for (const std::string& bad : {std::string(513, 'a'), std::string(), std::string("has space")}) {
    EXPECT_THROW((void)run_task(reveal_deployed_value(sources, "f1", bad, "k")), UserError);
  }
}

}  // namespace
}  // namespace calderix::secrets::deploy
