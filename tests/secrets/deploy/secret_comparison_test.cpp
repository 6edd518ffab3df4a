#include "secrets/deploy/secret_comparison.hpp"

#include <gtest/gtest.h>

#include "secrets/canonical_json.hpp"

namespace calderix::secrets::deploy {
namespace {

DesiredSecret desired(std::string text, std::map<std::string, std::string> keys) {
  DesiredSecret d;
  d.name = "app/db";
  d.secret_string = std::move(text);
  d.keys = std::move(keys);
  return d;
}

DeployedSecret deployed(std::optional<std::string> text) {
  DeployedSecret s;
  s.arn = "arn:aws:secretsmanager:eu-west-1:111122223333:secret:app/db-AbCdEf";
  s.version_id = "v1";
  s.secret_string = std::move(text);
  return s;
}

std::string changes(const SecretDiff& d) {
  std::string out;
  for (const auto& k : d.keys) out += k.key + ":" + k.change + " ";
  return out;
}

TEST(CompareSecretToDeployed, CasesOfTheDeployedState) {
  const auto want = desired(R"({"a":1,"b":2})", {{"a", "1"}, {"b", "2"}});
  auto binary = deployed(std::nullopt);
  binary.binary = true;
  auto doomed = deployed(R"({"a":1,"b":2})");
  doomed.pending_deletion = true;
  struct Case {
    const char* name;
    std::optional<DeployedSecret> current;
    std::string action, keys;
    bool value_changed, format_only;
    std::optional<std::string> note;
  };
  const Case cases[] = {
      {"absent", std::nullopt, "create", "a:added b:added ", true, false, std::nullopt},
      {"scheduled for deletion", doomed, "blocked", "", false, false,
       "Secret is scheduled for deletion. Restore it in AWS before deploying."},
      {"binary", binary, "update", "a:added b:added ", true, false,
       "Current value is binary; it will be replaced by the JSON string."},
      {"same text", deployed(R"({"a":1,"b":2})"), "unchanged", "a:unchanged b:unchanged ", false, false, std::nullopt},
      {"other encoding", deployed(R"({"b": 2.0, "a": 1})"), "update", "a:unchanged b:unchanged ", true, true,
       "Same keys and values, different encoding; Terraform would also rewrite it."},
      {"changed, added, removed", deployed(R"({"a":2,"c":3})"), "update", "a:changed b:added c:removed ", true, false,
       std::nullopt},
      {"number with no plain text", deployed(R"({"a":1e99999999999999999999,"b":2})"), "update",
       "a:changed b:unchanged ", true, false, std::nullopt},
      {"not JSON", deployed("hello"), "update", "a:added b:added ", true, false,
       "Current value is not a JSON object; it will be replaced."},
      {"array", deployed("[1]"), "update", "a:added b:added ", true, false,
       "Current value is not a JSON object; it will be replaced."},
      {"no current value", deployed(std::nullopt), "update", "a:added b:added ", true, false,
       "Current value is not a JSON object; it will be replaced."},
  };
  for (const auto& c : cases) {
    const SecretDiff d = compare_secret_to_deployed(want, c.current);
    EXPECT_EQ(d.action, c.action) << c.name;
    EXPECT_EQ(changes(d), c.keys) << c.name;
    EXPECT_EQ(d.value_changed, c.value_changed) << c.name;
    EXPECT_EQ(d.format_only, c.format_only) << c.name;
    EXPECT_EQ(d.note, c.note) << c.name;
  }
}

TEST(CompareSecretToDeployed, DescriptionAndTags) {
  auto want = desired(R"({"a":1})", {{"a", "1"}});
  auto current = deployed(R"({"a":1})");
  current.tags = {{"tolvane:source", "s3://b/k"}, {"team", "core"}};
  current.description = "old";
  EXPECT_EQ(compare_secret_to_deployed(want, current).action, "unchanged");  // extra deployed tags do not count
  want.tags = {{"team", "Core"}};
  auto d = compare_secret_to_deployed(want, current);
  EXPECT_TRUE(d.tags_changed);
  EXPECT_FALSE(d.description_changed);
  EXPECT_EQ(d.action, "update");
  want.tags.clear();
  want.description = "new";
  d = compare_secret_to_deployed(want, current);
  EXPECT_TRUE(d.description_changed);
  EXPECT_FALSE(d.value_changed);
  EXPECT_EQ(compare_secret_to_deployed(want, std::nullopt).description_changed, true);
}

TEST(SecretChangeSincePlan, Outcomes) {
  using O = std::optional<std::string>;
  const std::string want(64, 'a');
  EXPECT_TRUE(std::holds_alternative<UnchangedSincePlan>(secret_change_since_plan(O("v1"), O("v1"), O("x"), want)));
  EXPECT_TRUE(std::holds_alternative<UnchangedSincePlan>(secret_change_since_plan({}, {}, {}, want)));
  EXPECT_TRUE(std::holds_alternative<AlreadyHoldsDesired>(secret_change_since_plan({}, O("v2"), want, want)));
  EXPECT_EQ(std::get<std::string>(secret_change_since_plan(O("v1"), O("v2"), O("b"), want)), "changed after the plan");
  EXPECT_EQ(std::get<std::string>(secret_change_since_plan(O("v1"), {}, {}, want)), "was deleted after the plan");
  EXPECT_EQ(std::get<std::string>(secret_change_since_plan({}, O("v2"), {}, want)), "was created after the plan");
}

TEST(CommonPathPrefix, Examples) {
  using V = std::vector<std::string>;
  EXPECT_EQ(common_path_prefix(V{"app/prod/db", "app/prod/api"}), "app/prod/");
  EXPECT_EQ(common_path_prefix(V{"app/db"}), "app/");
  EXPECT_EQ(common_path_prefix(V{"db", "app/db"}), std::nullopt);
  EXPECT_EQ(common_path_prefix(V{"/db"}), std::nullopt);
  EXPECT_EQ(common_path_prefix(V{}), std::nullopt);
  EXPECT_EQ(common_path_prefix(V{"team/app/x", "team/apx/y"}), "team/");
}

TEST(SecretsDifferFromFingerprint, NamesAndDigests) {
  auto a = desired("1", {});
  a.name = "a";
  a.sha256 = "11";
  auto b = desired("2", {});
  b.name = "b";
  b.sha256 = "22";
  std::map<std::string, SecretFingerprint> planned{{"a", {"a", {}, "11", "create"}}, {"b", {"b", {}, "22", "create"}}};
  EXPECT_FALSE(secrets_differ_from_fingerprint({b, a}, planned));
  planned["b"].desired_sha256 = "23";
  EXPECT_TRUE(secrets_differ_from_fingerprint({a, b}, planned));
  EXPECT_FALSE(secrets_differ_from_fingerprint({}, planned));
}

TEST(JsonText, CompactFormAndNumbers) {
  const std::pair<std::string, std::string> numbers[] = {
      {"1.50", "1.5"}, {"100", "100"},       {"1e2", "100"},     {"2.5E+2", "250"},  {"12.34e-3", "0.01234"},
      {"1e-7", "0.0000001"}, {"0.000", "0"}, {"-0.0", "-0"},     {"10.010", "10.01"}, {"10e-1", "1"},
      {"1e2000", "1" + std::string(2000, '0')}, {"1e-2000", "0." + std::string(1999, '0') + "1"}};
  for (const auto& [in, out] : numbers) EXPECT_EQ(canonical_number_text(in), out) << in;
  // An exponent past 64 bits has no plain text to write: refused, never written as some other number.
  EXPECT_THROW(canonical_number_text("1e99999999999999999999"), NumberOutOfRange);
  const auto doc = json::parse_json_document(R"({"b":[1.0,"t\u000b&"],"a":{"B":null,"a":true},"ab":"\u2028"})");
  EXPECT_EQ(compact_json(doc), R"({"a":{"B":null,"a":true},"ab":"\u2028","b":[1,"t\u000b\u0026"]})");
  EXPECT_EQ(json_value_display_text(doc.find("ab")), "\u2028");
  EXPECT_EQ(json_value_display_text(doc.find("a")), R"({"B":null,"a":true})");
  EXPECT_EQ(json_value_display_text(nullptr), std::nullopt);
}

}  // namespace
}  // namespace calderix::secrets::deploy
