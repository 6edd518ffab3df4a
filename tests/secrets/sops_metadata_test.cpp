#include "secrets/sops_metadata.hpp"

#include <gtest/gtest.h>

#include "core/errors.hpp"

namespace calderix::secrets {
namespace {

const std::string kKey = R"({"arn": "arn:aws:kms:eu-west-1:111111111111:key/abc-1", "aws_profile": "p", "role": "",
                             "context": {"b": "2", "a": "1", "n": 3}})";
const std::string kAlias = R"({"arn": "arn:aws-cn:kms:cn-north-1:222222222222:alias/aws/ssm"})";

std::string metadata_refusal(const std::string& text) {
  try {
    parse_sops_metadata(text);
  } catch (const UserError& e) {
    return e.what();
  }
  return "";
}

TEST(SopsMetadata, Refusals) {
  const std::pair<std::string, std::string> cases[] = {
      {"{", "File is not valid JSON; only SOPS JSON files are supported."},
      {R"({"a": 1})", "File has no \"sops\" metadata; it is not SOPS-encrypted."},
      {R"([{"sops": {}}])", "File has no \"sops\" metadata; it is not SOPS-encrypted."},
      {R"({"sops": {}})", "The SOPS metadata lists no KMS keys."},
      {R"({"sops": {"kms": [)" + kKey + R"(], "age": [{"recipient": "x"}], "pgp": [{"fp": "y"}]}})",
       "This file also uses pgp recipients; Calderix manages KMS-only SOPS files."},
      {R"({"sops": {"kms": [)" + kKey + R"(], "hckms": [{"x": 1}]}})",
       "This file also uses hckms recipients; Calderix manages KMS-only SOPS files."},
      {R"({"sops": {"key_groups": [{"kms": [)" + kKey + R"(]}, {"kms": [)" + kKey + R"(]}]}})",
       "Multiple SOPS key groups (Shamir) are not supported."},
      {R"({"sops": {"kms": [{"role": "x"}]}})", "SOPS kms entry has no ARN."},
      {R"({"sops": {"kms": [{"arn": "arn:aws:kms:eu-west-1:11111111111:key/a"}]}})", "SOPS kms entry has an invalid ARN."},
      {R"({"sops": {"kms": [{"arn": "arn:aws:kms:eu-west-1:111111111111:key/a.b"}]}})", "SOPS kms entry has an invalid ARN."},
      {R"({"sops": {"kms": [], "pgp": null, "version": "3"}})", "The SOPS metadata lists no KMS keys."},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(metadata_refusal(text), want) << text;
}

// Well-formed JSON that the reader refuses is named for its cause, not called "not JSON".
TEST(SopsMetadata, DeepNestingAndRepeatedKeysSayWhy) {
  const std::string sops = R"("sops": {"kms": [)" + kKey + R"(]})";
  std::string deep = "{" + sops + R"(, "stage": )";
  for (int i = 0; i < 70; ++i) deep += "[";
  for (int i = 0; i < 70; ++i) deep += "]";
  deep += "}";
  std::string at_limit = "{" + sops + R"(, "stage": )";
  for (int i = 0; i < 63; ++i) at_limit += "[";
  for (int i = 0; i < 63; ++i) at_limit += "]";
  at_limit += "}";
  const std::pair<std::string, std::string> cases[] = {
      {deep, "File is nested too deep: more than 64 levels of objects and arrays (line 2, column 146)."},
      {"{" + sops + R"(, "stage": {"db": "a",
  "db": "b"}})",
       "File repeats the key \"db\" in one object (line 3, column 3); each key may appear once."},
      {"{" + sops + R"(, "stage": {"caf\u00e9": 1, "café": 2}})",
       "File repeats the key \"café\" in one object (line 2, column 100); each key may appear once."},
      {"{" + sops + ", " + sops + "}",
       "File repeats the key \"sops\" in one object (line 2, column 74); each key may appear once."},
      {at_limit, ""},
      {"{" + sops + R"(, "stage": [1,]})", "File is not valid JSON; only SOPS JSON files are supported."},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(metadata_refusal(text), want) << text.substr(0, 200);
}

TEST(SopsMetadata, Summary) {
  auto s = parse_sops_metadata(R"({"stage": {"B": {}, "_meta": 1, "//c": 2, "A": "x"}, "flat": 1,
      "sops": {"kms": [)" + kKey + R"(], "key_groups": [{"kms": [)" + kAlias + R"(], "hckms": [{"x": 1}]}],
               "pgp": [], "version": "", "lastmodified": "whenever", "unencrypted_suffix": "_plain",
               "mac_only_encrypted": true}})");
  ASSERT_EQ(s.kms.size(), 2u);
  EXPECT_EQ(s.kms[0].account, "111111111111");
  EXPECT_EQ(s.kms[0].aws_profile, "p");
  EXPECT_FALSE(s.kms[0].role.has_value());
  EXPECT_EQ(s.kms[0].context, (std::map<std::string, std::string>{{"a", "1"}, {"b", "2"}}));
  EXPECT_EQ(s.kms[1].account, "222222222222");
  EXPECT_FALSE(s.kms[1].context.has_value());
  EXPECT_FALSE(s.sops_version.has_value());
  EXPECT_EQ(s.last_modified, "whenever");
  EXPECT_EQ(s.selectors.unencrypted_suffix, "_plain");
  EXPECT_EQ(s.selectors.mac_only_encrypted, true);
  EXPECT_EQ(s.wrapper_keys, (std::vector<std::string>{"stage", "flat"}));
  EXPECT_EQ(s.secret_names, (std::map<std::string, std::vector<std::string>>{{"stage", {"B", "A"}}}));
}

}  // namespace
}  // namespace calderix::secrets
