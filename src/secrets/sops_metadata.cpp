/*
 * Parses a SOPS JSON file without decrypting it and sums up its KMS keys, selectors and secret
 * names. The checks run from the outside in: valid JSON, a "sops" object, no other kinds of
 * recipients, at most one key group, and at least one KMS key. A file that fails one is refused
 * with a UserError, so no partial summary reaches the caller.
 */
#include "secrets/sops_metadata.hpp"

#include <array>

#include <fmt/format.h>

#include "aws/kms_arn.hpp"
#include "core/errors.hpp"
#include "core/json/json_document.hpp"
#include "secrets/secrets_texts.hpp"

namespace calderix::secrets {
namespace {

using json::JsonNode;
using Kind = JsonNode::Kind;

// refuse_other_recipients takes a count from the front of this list, so the order of the names
// matters.
constexpr std::array<std::string_view, 6> kOtherRecipients = {"pgp", "age", "gcp_kms", "azure_kv", "hc_vault", "hckms"};

// A missing member, one that is no string and an empty string all give none.
std::optional<std::string> text_member(const JsonNode& object, std::string_view key) {
  const JsonNode* v = object.find(key);
  if (v && v->kind == Kind::String && !v->text.empty()) return v->text;
  return std::nullopt;
}

void refuse_other_recipients(const JsonNode& object, std::size_t kinds) {
  for (std::size_t i = 0; i < kinds; ++i) {
    const JsonNode* v = object.find(kOtherRecipients[i]);
    // An empty list such as "pgp": [] is accepted, since it names no recipient.
    if (v && v->kind == Kind::Array && !v->items.empty())
      throw UserError(fmt::format("This file also uses {} recipients; Calderix manages KMS-only SOPS files.",
                                  kOtherRecipients[i]));
  }
}

// Accepts an entry only with an ARN that parses as a KMS key ARN. The account is taken from that
// ARN; mapped_profiles and sops_encrypt look up the profile by it.
SopsKmsEntry parse_sops_kms_entry(const JsonNode& element) {
  const JsonNode* arn = element.kind == Kind::Object ? element.find("arn") : nullptr;
  if (!arn || arn->kind != Kind::String) throw UserError("SOPS kms entry has no ARN.");
  auto parsed = aws::parse_kms_key_arn(arn->text);
  if (!parsed) throw UserError("SOPS kms entry has an invalid ARN.");
  SopsKmsEntry entry;
  entry.arn = arn->text;
  entry.role = text_member(element, "role");
  entry.aws_profile = text_member(element, "aws_profile");
  entry.account = parsed->account;
  // An empty context is treated like a missing one. Members that are not strings are not taken
  // over.
  if (const JsonNode* ctx = element.find("context"); ctx && ctx->kind == Kind::Object && !ctx->members.empty()) {
    std::map<std::string, std::string> context;
    for (const auto& [k, v] : ctx->members)
      if (v.kind == Kind::String) context.emplace(k, v.text);
    entry.context = std::move(context);
  }
  return entry;
}

// Appends to `out`, so the top level and the key group can feed one list. A missing list is no
// error here; the caller checks the total.
void read_kms_list(const JsonNode& object, std::vector<SopsKmsEntry>& out) {
  const JsonNode* kms = object.find("kms");
  if (!kms || kms->kind != Kind::Array) return;
  for (const auto& element : kms->items) out.push_back(parse_sops_kms_entry(element));
}

}  // namespace

SopsSummary parse_sops_metadata(std::string_view text) {
  JsonNode doc;
  try {
    doc = json::parse_json_document(text);
  } catch (const json::DocumentLimitError& e) {
    // Well-formed JSON this reader refuses: say why, not that it is no JSON.
    if (e.fault == json::DocumentLimitError::Fault::TooDeep)
      throw UserError(sops_too_deep_text(json::kDocumentMaxDepth, e.line, e.column));
    throw UserError(sops_repeated_key_text(e.key, e.line, e.column));
  } catch (const std::exception&) {
    throw UserError("File is not valid JSON; only SOPS JSON files are supported.");
  }
  const JsonNode* meta = doc.kind == Kind::Object ? doc.find("sops") : nullptr;
  if (!meta) throw UserError("File has no \"sops\" metadata; it is not SOPS-encrypted.");
  if (meta->kind != Kind::Object || meta->members.empty()) throw UserError("The SOPS metadata lists no KMS keys.");
  refuse_other_recipients(*meta, kOtherRecipients.size());
  SopsSummary summary;
  read_kms_list(*meta, summary.kms);
  // A single group holds its keys one level deeper, so they are read there and added after those
  // of the top level.
  if (const JsonNode* groups = meta->find("key_groups"); groups && groups->kind == Kind::Array) {
    if (groups->items.size() > 1) throw UserError("Multiple SOPS key groups (Shamir) are not supported.");
    if (groups->items.size() == 1 && groups->items[0].kind == Kind::Object) {
      read_kms_list(groups->items[0], summary.kms);
      refuse_other_recipients(groups->items[0], 5);
    }
  }
  // Checked after both places have been read, as either may hold the keys.
  if (summary.kms.empty()) throw UserError("The SOPS metadata lists no KMS keys.");
  summary.selectors.unencrypted_suffix = text_member(*meta, "unencrypted_suffix");
  summary.selectors.encrypted_suffix = text_member(*meta, "encrypted_suffix");
  summary.selectors.unencrypted_regex = text_member(*meta, "unencrypted_regex");
  summary.selectors.encrypted_regex = text_member(*meta, "encrypted_regex");
  if (const JsonNode* m = meta->find("mac_only_encrypted"); m && m->kind == Kind::Boolean)
    summary.selectors.mac_only_encrypted = m->boolean;
  summary.sops_version = text_member(*meta, "version");
  summary.last_modified = text_member(*meta, "lastmodified");
  for (const auto& [key, value] : doc.members) {
    if (key == "sops") continue;
    summary.wrapper_keys.push_back(key);
    if (value.kind != Kind::Object) continue;
    // Creates the entry even when no name follows, so an empty wrapper object appears with an
    // empty list. A top-level value that is no object is listed in wrapper_keys alone.
    auto& names = summary.secret_names[key];
    // Names that begin with "_" or "//" are left out: "_note" and "//note" are skipped, "/db/user"
    // is kept.
    for (const auto& [name, v] : value.members)
      if (name.substr(0, 1) != "_" && name.substr(0, 2) != "//") names.push_back(name);
  }
  return summary;
}

}  // namespace calderix::secrets
