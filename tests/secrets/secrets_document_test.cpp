/*
 * Checks how a decrypted secrets document is validated and turned into a list of secrets, with no
 * AWS or sops involved. Each text is parsed and handed to validate_secrets_document with the
 * wrapper key "w". Refused texts are compared by their exact sentence, and one accepted document
 * is checked field by field, down to its canonical text and digest.
 */
#include "secrets/secrets_document.hpp"

#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "core/json/json_document.hpp"
#include "core/text/hash.hpp"

namespace calderix::secrets {
namespace {

// Answers the UserError's sentence, or an empty string when the document is accepted; an exception
// of another kind is not caught and fails the test.
std::string refusal(const std::string& text, const std::string& wrapper = "w") {
  try {
    validate_secrets_document(json::parse_json_document(text), wrapper);
  } catch (const UserError& e) {
    return e.what();
  }
  return "";
}

TEST(SecretsDocument, RulesInOrder) {
  // The last row is accepted: "_old" and "//c" are passed over, so their scalar values do not meet
  // the rule that refuses "s": "x".
  const std::pair<std::string, std::string> cases[] = {
      {"[]", "The decrypted document must be a JSON object."},
      {R"({"x": {}})", "The document has no \"w\" wrapper key."},
      {R"({"w": []})", "\"w\" must be an object of secret names."},
      {R"({"w": {"": {}}})",
       "\"\" is not a valid Secrets Manager name (1\xE2\x80\x93" "512 of A\xE2\x80\x93Z a\xE2\x80\x93z 0\xE2\x80\x93" "9 / _ + = . @ -)."},
      {R"({"w": {"a b": {}}})",
       "\"a b\" is not a valid Secrets Manager name (1\xE2\x80\x93" "512 of A\xE2\x80\x93Z a\xE2\x80\x93z 0\xE2\x80\x93" "9 / _ + = . @ -)."},
      {R"({"w": {"s": "x"}})", "Secret \"s\" must be an object of keys; Terraform cannot iterate a scalar."},
      {R"({"w": {"s": {"__tags__": []}}})", "__tags__ in \"s\" must be an object."},
      {R"({"w": {"s": {"__tags__": {"t": null}}}})", "__tags__.t in \"s\" must be a string, number, or bool."},
      {R"({"w": {"s": {"__env__": {}}}})", "__env__ in \"s\" must be a scalar."},
      // An exponent beyond 64 bits or one that asks for gigabytes is refused, naming the secret.
      {R"({"w": {"ok": {"A": 1}, "big": {"N": 1e99999999999999999999}}})",
       "Secret \"big\" holds a number too large to deploy; quote it as a string."},
      {R"({"w": {"big": {"N": 1e999999999}}})", "Secret \"big\" holds a number too large to deploy; quote it as a string."},
      {R"({"w": {"_old": "x", "//c": 1, "s": {"A": "1"}}})", ""},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(refusal(text), want) << text;
}

TEST(SecretsDocument, CanonicalSecretTextTagsAndDigest) {
  auto list = validate_secrets_document(
      json::parse_json_document(R"({"w": {"app/db": {"PORT": 5432.0, "HOST": "db<1>", "_note": "x",
        "__description__": 1.50, "__tags__": {"team": "core", "Name": "ignored", "env": "x"}, "__env__": "prod"}}})"),
      "w");
  ASSERT_EQ(list.size(), 1u);
  const auto& s = list[0];
  // Keys are sorted, 5432.0 shortens to 5432, the angle brackets are escaped and the underscored
  // entries stay out.
  EXPECT_EQ(s.secret_string, R"({"HOST":"db\u003c1\u003e","PORT":5432})");
  EXPECT_EQ(s.sha256, sha256_hex(s.secret_string));
  EXPECT_EQ(s.description, "1.5");
  // Name is the secret's own name and __env__ replaces the env tag, so "ignored" and "x" are both
  // lost.
  EXPECT_EQ(s.tags, (std::map<std::string, std::string>{{"Name", "app/db"}, {"env", "prod"}, {"team", "core"}}));
  EXPECT_EQ(s.keys, (std::map<std::string, std::string>{{"HOST", R"("db\u003c1\u003e")"}, {"PORT", "5432"}}));
}

}  // namespace
}  // namespace calderix::secrets
