/*
 * Turns the object under the wrapper key into a list of secrets ready to compare and deploy,
 * stopping at the first broken rule. Each secret's members are split in two: data keys go into the
 * canonical text and its digest, while meta keys feed only the description and the tags. A change
 * to tags or description alone therefore leaves the digest as it was.
 */
#include "secrets/secrets_document.hpp"

#include <fmt/format.h>

#include "core/errors.hpp"
#include "core/text/hash.hpp"
#include "core/text/utf8.hpp"
#include "secrets/canonical_json.hpp"

namespace calderix::secrets {
namespace {

using json::JsonNode;
using Kind = JsonNode::Kind;

// Meta keys start with "_" or "//". substr clamps its length, so an empty or one-character key is
// fine here; an empty key counts as data.
bool is_meta(std::string_view key) { return key.substr(0, 1) == "_" || key.substr(0, 2) == "//"; }

// Counts bytes, not characters, and accepts ASCII only, so any byte of a multi-byte UTF-8
// character fails.
bool valid_secret_name(std::string_view name) {
  if (name.empty() || name.size() > 512) return false;
  for (char c : name) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              std::string_view("/_+=.@-").find(c) != std::string_view::npos;
    if (!ok) return false;
  }
  return true;
}

}  // namespace

// Numbers go through the canonical writer, so a number used as a tag or description is spelled by
// the same rules wherever it appears.
std::optional<std::string> scalar_text(const JsonNode& value) {
  switch (value.kind) {
    case Kind::String: return value.text;
    case Kind::Number: return canonical_number_text(value.text);
    case Kind::Boolean: return value.boolean ? "true" : "false";
    default: return std::nullopt;
  }
}

// The list built by validation is dropped; the caller gets the whole parsed document, meta keys
// included. Parser exceptions are rethrown as UserError so that callers have one error type to
// handle.
JsonNode checked_secrets_document(const std::string& plaintext, const std::string& wrapper_key) {
  JsonNode document;
  try {
    document = json::parse_json_document(plaintext);
  } catch (const std::exception& e) {
    throw UserError(e.what());
  }
  validate_secrets_document(document, wrapper_key);
  return document;
}

std::vector<DesiredSecret> validate_secrets_document(const JsonNode& document, const std::string& wrapper_key) {
  if (document.kind != Kind::Object) throw UserError("The decrypted document must be a JSON object.");
  const JsonNode* wrapper = document.find(wrapper_key);
  if (!wrapper) throw UserError(fmt::format("The document has no \"{}\" wrapper key.", wrapper_key));
  if (wrapper->kind != Kind::Object) throw UserError(fmt::format("\"{}\" must be an object of secret names.", wrapper_key));
  std::vector<DesiredSecret> out;
  for (const auto& [name, value] : wrapper->members) {
    // Skips comments and metadata placed beside the secrets. "_note" would pass the character
    // check below, so it has to be skipped first or it would become a secret. An empty name is not
    // skipped and is refused by the next check.
    if (!name.empty() && (name[0] == '_' || (name.size() >= 2 && name.substr(0, 2) == "//"))) continue;
    if (!valid_secret_name(name))
      throw UserError(fmt::format(
          "\"{}\" is not a valid Secrets Manager name (1\xE2\x80\x93" "512 of A\xE2\x80\x93Z a\xE2\x80\x93z 0\xE2\x80\x93" "9 / _ + = . @ -).",
          truncate_chars(name, 80)));
    if (value.kind != Kind::Object)
      throw UserError(fmt::format("Secret \"{}\" must be an object of keys; Terraform cannot iterate a scalar.", name));
    // A number the canonical writer cannot write would change meaning (or size) on the way out.
    if (find_unwritable_number(value))
      throw UserError(fmt::format("Secret \"{}\" holds a number too large to deploy; quote it as a string.", name));
    DesiredSecret secret;
    secret.name = name;
    JsonNode data;
    data.kind = Kind::Object;
    for (const auto& [key, v] : value.members) {
      if (is_meta(key)) continue;
      data.members.emplace_back(key, v);
      // Each value is also kept on its own, so that two versions of a secret can be compared key
      // by key.
      secret.keys[key] = compact_json(v);
    }
    secret.secret_string = compact_json(data);
    // A null, array or object description leaves the field unset and raises no error, unlike a bad
    // tag.
    if (const JsonNode* d = value.find("__description__")) secret.description = scalar_text(*d);
    if (const JsonNode* tags = value.find("__tags__")) {
      if (tags->kind != Kind::Object) throw UserError(fmt::format("__tags__ in \"{}\" must be an object.", name));
      for (const auto& [tag, tv] : tags->members) {
        auto text = scalar_text(tv);
        // A null tag value is refused here too, since scalar_text gives no text for it; a null
        // "__env__" below counts as absent.
        if (!text)
          throw UserError(fmt::format("__tags__.{} in \"{}\" must be a string, number, or bool.", tag, name));
        secret.tags[tag] = *text;
      }
    }
    if (const JsonNode* env = value.find("__env__"); env && env->kind != Kind::Null) {
      auto text = scalar_text(*env);
      if (!text) throw UserError(fmt::format("__env__ in \"{}\" must be a scalar.", name));
      // Runs after the "__tags__" loop, so "__env__" wins over an "env" tag given there.
      secret.tags["env"] = *text;
    }
    // Set last, so the secret's own name wins over any "Name" tag. For the secret "app/db" with
    // "__tags__" {"env": "dev", "Name": "x"} and "__env__" "prod", the tags end as env=prod and
    // Name=app/db.
    secret.tags["Name"] = name;
    secret.sha256 = sha256_hex(secret.secret_string);
    out.push_back(std::move(secret));
  }
  return out;
}

}  // namespace calderix::secrets
