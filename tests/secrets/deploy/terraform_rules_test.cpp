#include "secrets/deploy/terraform_rules.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "core/json/json.hpp"
#include "support/temp_home.hpp"

namespace calderix::secrets::deploy {
namespace {

using Args = std::vector<std::string>;

void write_text_file(const std::filesystem::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}
const std::string kParent = "Terraform file arguments may not contain '..'.";
const std::string kControl = "Terraform arguments may not contain control characters.";
std::string not_allowed(const std::string& a) { return "Terraform argument \"" + a + "\" is not allowed here."; }

TEST(TerraformArgs, AllowListsAndRefusals) {
  struct Case {
    Args args;
    ArgumentKind kind;
    std::optional<std::string> want;
  };
  const std::string long_arg = "-bogus" + std::string(94, 'x');
  const Case cases[] = {
      {{}, ArgumentKind::Plan, std::nullopt},
      {{"-upgrade"}, ArgumentKind::Plan, not_allowed("-upgrade")},
      {{"-upgrade", "-reconfigure", "-backend-config=bucket=x"}, ArgumentKind::Init, std::nullopt},
      {{"-target=aws_secretsmanager_secret.app"}, ArgumentKind::Plan, std::nullopt},
      {{"-target=aws_secretsmanager_secret.app"}, ArgumentKind::Init, not_allowed("-target=aws_secretsmanager_secret.app")},
      {{"-lock=TRUE"}, ArgumentKind::Plan, not_allowed("-lock=TRUE")},
      {{"-refresh-only"}, ArgumentKind::Plan, not_allowed("-refresh-only")},
      {{"-var"}, ArgumentKind::Plan, not_allowed("-var")},
      {{"-var="}, ArgumentKind::Plan, not_allowed("-var=")},
      {{"-backend-config="}, ArgumentKind::Init, not_allowed("-backend-config=")},
      {{"-var=region=eu-west-1", "-parallelism=abc"}, ArgumentKind::Plan, std::nullopt},
      {{"-var-file=../prod.tfvars"}, ArgumentKind::Plan, kParent},
      {{"-var-file=env/../../x.tfvars"}, ArgumentKind::Plan, kParent},
      {{"-var-file=prod..tfvars"}, ArgumentKind::Plan, std::nullopt},
      {{"-backend-config=key=a/../b"}, ArgumentKind::Init, kParent},
      {{"-var=a\nb"}, ArgumentKind::Plan, kControl},
      {{"-var=a\u0085b"}, ArgumentKind::Plan, kControl},
      {{"-var=a\x7f"}, ArgumentKind::Plan, kControl},
      {{"-var=\u00a0ok"}, ArgumentKind::Plan, std::nullopt},
      {{"-bogus", "-var=a\tb"}, ArgumentKind::Plan, not_allowed("-bogus")},
      {{long_arg}, ArgumentKind::Plan, not_allowed(long_arg.substr(0, 60) + "\u2026")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(validate_terraform_args(c.args, c.kind), c.want) << (c.args.empty() ? "" : c.args[0]);
  }
}

class BackendCheck : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(dir.path() / ".terraform"); }
  void cache(const std::string& text) { write_text_file(dir.path() / ".terraform" / "terraform.tfstate", text); }
  testing::TempDir dir;
};

TEST_F(BackendCheck, ComparesTheWantedSettings) {
  EXPECT_EQ(check_terraform_backend(dir.path() / "absent", {}), "Terraform is not initialized in this directory.");
  cache("not json");
  EXPECT_EQ(check_terraform_backend(dir.path(), {}), "Terraform's backend cache is unreadable.");
  cache(R"({"backend":{"type":"s3","config":{"bucket":"dev-state","region":"eu-west-1","key":7}}})");
  write_text_file(dir.path() / "backend.hcl", "region = \"eu-west-1\" # the home region\nbucket=dev-state\r\n");
  struct Case {
    Args args;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {{}, std::nullopt},
      {{"-upgrade"}, std::nullopt},
      {{"-backend-config=bucket=prod-state"}, "Initialized backend bucket is \"dev-state\", this target needs \"prod-state\"."},
      {{"-backend-config=bucket=\"dev-state\""}, std::nullopt},
      {{"-backend-config= bucket = \"dev-state\" "}, std::nullopt},
      {{"-backend-config=backend.hcl"}, std::nullopt},
      {{"-backend-config=backend.hcl", "-backend-config=region=us-east-1"},
       "Initialized backend region is \"eu-west-1\", this target needs \"us-east-1\"."},
      {{"-backend-config=missing.hcl", "-backend-config=bucket=x"},
       "Initialized backend bucket is \"dev-state\", this target needs \"x\"."},
      {{"-backend-config=key=k"}, "Initialized backend key is \"\", this target needs \"k\"."},
      {{"-backend-config=dynamodb_table=t"}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(check_terraform_backend(dir.path(), c.args), c.want) << c.args.size();
  write_text_file(dir.path() / "later.hcl", "region=us-east-1\nregion=\"eu-west-1\"\n");
  EXPECT_EQ(check_terraform_backend(dir.path(), {"-backend-config=later.hcl"}), std::nullopt);
  cache(R"({"version":3})");
  EXPECT_EQ(check_terraform_backend(dir.path(), {"-backend-config=region=eu-west-1"}),
            "Initialized backend region is \"\", this target needs \"eu-west-1\".");
}

TEST(TerraformPlanSummary, CountsListsAndAttributes) {
  const Json plan = Json::parse(R"({
    "terraform_version": "1.11.0",
    "resource_changes": [
      {"address": "a.new", "type": "aws_secretsmanager_secret", "change": {"actions": ["create"],
        "before": null, "after": {"name": "x", "tags": {"a": "1"}}, "after_unknown": {"arn": true, "id": {}},
        "before_sensitive": false, "after_sensitive": {"secret_string": true}}},
      {"address": "a.upd", "type": "t", "change": {"actions": ["update"],
        "before": {"x": 1, "y": {"k": 1, "j": 2}, "same": 2}, "after": {"x": 2, "y": {"j": 2, "k": 1}, "same": 2},
        "after_unknown": {"same": true}, "before_sensitive": {"x": true}, "after_sensitive": {}}},
      {"address": "a.rep1", "change": {"actions": ["delete", "create"]}},
      {"address": "a.rep2", "change": {"actions": ["create", "delete"]}},
      {"address": "a.del", "change": {"actions": ["delete"]}},
      {"address": "a.noop", "change": {"actions": ["no-op"]}},
      {"address": "a.read", "change": {"actions": ["read"]}},
      {"change": {"actions": ["create"]}},
      {"address": "a.noactions", "change": {}},
      {"address": "a.nontext", "change": {"actions": [1, null]}}
    ],
    "resource_drift": [{"address": "a.noop", "change": {"actions": ["no-op"]}}],
    "output_changes": {"zeta": {"actions": ["update"]}, "alpha": {"actions": ["create"]},
                       "quiet": {"actions": ["no-op"]}, "empty": {"actions": []}}
  })");
  const auto s = summarize_terraform_plan(plan);
  EXPECT_EQ(s.add, 1u);
  EXPECT_EQ(s.change, 1u);
  EXPECT_EQ(s.replace, 2u);
  EXPECT_EQ(s.destroy, 1u);
  EXPECT_TRUE(s.has_destroy);
  ASSERT_EQ(s.resources.size(), 5u);
  EXPECT_EQ(s.resources[0].address, "a.new");
  EXPECT_EQ(s.resources[0].changed_attributes, (Args{"arn", "name", "tags"}));
  EXPECT_EQ(s.resources[0].sensitive_attributes, Args{});
  EXPECT_EQ(s.resources[1].changed_attributes, (Args{"same", "x"}));
  EXPECT_EQ(s.resources[1].sensitive_attributes, Args{"x"});
  EXPECT_EQ(s.resources[2].resource_type, "");
  ASSERT_EQ(s.drifted.size(), 1u);
  EXPECT_EQ(s.drifted[0].address, "a.noop");
  EXPECT_EQ(s.output_changes, (Args{"alpha", "zeta"}));
  EXPECT_EQ(s.terraform_version, "1.11.0");

  const auto empty = summarize_terraform_plan(Json::object());
  EXPECT_EQ(empty.add + empty.change + empty.destroy + empty.replace, 0u);
  EXPECT_FALSE(empty.has_destroy);
  EXPECT_EQ(empty.terraform_version, std::nullopt);
}

}  // namespace
}  // namespace calderix::secrets::deploy
