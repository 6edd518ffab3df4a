/*
 * Decides what a deploy would do to one secret by comparing the document's side with the deployed
 * side, first as whole text and then key by key. The comparison settles the cases that need no key
 * check first: a missing secret, one pending deletion and a binary value. The remaining functions
 * judge a later read against the plan and derive texts from names and values. They work only on
 * their arguments and do no I/O, so the caller must supply fresh reads.
 */
#include "secrets/deploy/secret_comparison.hpp"

#include "core/json/json_reader.hpp"
#include "secrets/deploy/deploy_texts.hpp"
#include "secrets/canonical_json.hpp"

namespace calderix::secrets::deploy {

namespace {

std::vector<KeyChange> all_added(const DesiredSecret& desired) {
  std::vector<KeyChange> keys;
  for (const auto& [key, text] : desired.keys) keys.push_back({key, "added"});
  return keys;
}

// A document without a description asks for no change, even when the deployed secret has one.
bool description_changes(const DesiredSecret& desired, const DeployedSecret& deployed) {
  return desired.description && (!deployed.description || *deployed.description != *desired.description);
}

// Looks only at the tags the document names; further tags on the deployed secret do not count as a
// change.
bool tags_change(const DesiredSecret& desired, const DeployedSecret& deployed) {
  for (const auto& [key, value] : desired.tags) {
    const auto it = deployed.tags.find(key);
    if (it == deployed.tags.end() || it->second != value) return true;
  }
  return false;
}

}  // namespace

SecretDiff compare_secret_to_deployed(const DesiredSecret& desired, const std::optional<DeployedSecret>& deployed) {
  SecretDiff diff;
  if (!deployed) {
    diff.action = "create";
    diff.keys = all_added(desired);
    diff.value_changed = true;
    diff.description_changed = desired.description.has_value();
    diff.tags_changed = true;
    return diff;
  }
  // Must come before the value checks: a secret awaiting deletion is reported as blocked, with no
  // keys listed.
  if (deployed->pending_deletion) {
    diff.action = "blocked";
    diff.note = std::string(texts::kNoteScheduledForDeletion);
    return diff;
  }
  diff.description_changed = description_changes(desired, *deployed);
  diff.tags_changed = tags_change(desired, *deployed);
  if (deployed->binary) {
    diff.action = "update";
    diff.keys = all_added(desired);
    diff.value_changed = true;
    diff.note = std::string(texts::kNoteBinary);
    return diff;
  }
  const std::string deployed_text = deployed->secret_string.value_or("");
  diff.value_changed = deployed_text != desired.secret_string;
  std::optional<json::JsonNode> parsed;
  try {
    parsed = json::parse_json_document(deployed_text);
  } catch (const json::SyntaxError&) {
  }
  if (parsed && parsed->is_object()) {
    std::map<std::string, std::string> current;
    // A deployed number too long to write in plain decimal equals no desired value (a document
    // holding one is refused), so its key compares as changed.
    for (const auto& [key, value] : parsed->members)
      current[key] = find_unwritable_number(value) ? std::string() : compact_json(value);
    bool all_unchanged = true;
    for (const auto& [key, text] : desired.keys) {
      const auto it = current.find(key);
      std::string change = it == current.end() ? "added" : it->second == text ? "unchanged" : "changed";
      all_unchanged = all_unchanged && change == "unchanged";
      diff.keys.push_back({key, std::move(change)});
    }
    // Names left only on the deployed side are appended after the document's own keys.
    for (const auto& [key, text] : current) {
      if (desired.keys.count(key) == 0) {
        diff.keys.push_back({key, "removed"});
        all_unchanged = false;
      }
    }
    // Deployed text with extra spaces, { "a": 1 } against {"a":1}, differs as text while its key
    // is unchanged, so it is format only. The action is still update, since value_changed holds.
    diff.format_only = diff.value_changed && all_unchanged;
    if (diff.format_only) diff.note = std::string(texts::kNoteFormatOnly);
  } else {
    diff.keys = all_added(desired);
    if (diff.value_changed) diff.note = std::string(texts::kNoteNotObject);
  }
  diff.action = diff.value_changed || diff.description_changed || diff.tags_changed ? "update" : "unchanged";
  return diff;
}

SecretChange secret_change_since_plan(const std::optional<std::string>& planned_version,
                                      const std::optional<std::string>& current_version,
                                      const std::optional<std::string>& current_sha256,
                                      const std::string& desired_sha256) {
  // Two absent versions are equal as well: a secret that did not exist at plan time and still does
  // not is unchanged.
  if (planned_version == current_version) return UnchangedSincePlan{};
  // Checked before the reasons below, so a secret that moved but already has the desired digest is
  // not reported as changed.
  if (current_sha256 && *current_sha256 == desired_sha256) return AlreadyHoldsDesired{};
  if (planned_version && current_version) return std::string(texts::kChangedAfterPlan);
  if (planned_version) return std::string(texts::kDeletedAfterPlan);
  // Only an absent planned version with a present current one gets here, since two absent ones
  // returned above.
  return std::string(texts::kCreatedAfterPlan);
}

std::optional<std::string> common_path_prefix(const std::vector<std::string>& names) {
  if (names.empty()) return std::nullopt;
  std::string prefix = names.front();
  for (const auto& name : names) {
    while (name.compare(0, prefix.size(), prefix) != 0) prefix.pop_back();
  }
  // Cuts back to a whole folder: app/prod/db and app/prod2/db share app/prod, which gives app/. A
  // prefix whose only slash is the leading one counts as none.
  const auto slash = prefix.rfind('/');
  if (slash == std::string::npos || slash == 0) return std::nullopt;
  return prefix.substr(0, slash + 1);
}

bool secrets_differ_from_fingerprint(const std::vector<DesiredSecret>& secrets,
                                     const std::map<std::string, SecretFingerprint>& planned) {
  for (const auto& secret : secrets) {
    const auto it = planned.find(secret.name);
    // A name the plan does not know counts the same as a digest that differs.
    if (it == planned.end() || it->second.desired_sha256 != secret.sha256) return true;
  }
  return false;
}

std::optional<std::string> json_value_display_text(const json::JsonNode* value) {
  if (!value) return std::nullopt;
  // Without its quotation marks, a string holding 5 reads the same as the number 5, so this text
  // is for showing, not for comparing.
  if (value->kind == json::JsonNode::Kind::String) return value->text;
  return compact_json(*value);
}

}  // namespace calderix::secrets::deploy
