// The records of deploying a managed secrets file: the desired and deployed state of one
// secret, their comparison, the direct plan and its fingerprint, the apply's answer, and the
// Terraform run records. Each is written with every key (null for an absent value) in the order
// listed here.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/codec/describe.hpp"

namespace calderix::secrets::deploy {

// One secret as the validated document asks for it.
struct DesiredSecret {
  // This struct and DeployedSecret hold secret text in clear. Neither has a CALDERIX_RECORD below,
  // so neither is described for writing to the pages.
  std::string name;
  std::string secret_string;                   // the exact text a deploy writes
  // Taken over the exact text, so a change in spacing or member order alone also gives a different
  // hash.
  std::string sha256;                          // lower-case hex SHA-256 of secret_string
  std::optional<std::string> description;
  std::map<std::string, std::string> tags;     // in byte order of the key
  // Holding each value as text lets two values be compared as strings.
  std::map<std::string, std::string> keys;     // member name -> compact JSON text of its value
};

// One secret as Secrets Manager holds it.
struct DeployedSecret {
  std::string arn;
  // Secrets Manager gives each stored value its own version id, so a changed id shows that the
  // value was written again.
  std::optional<std::string> version_id;
  // Absent is not the same as empty. A Secrets Manager version can hold binary data in place of a
  // string, which the binary flag marks.
  std::optional<std::string> secret_string;
  std::optional<std::string> description;
  std::map<std::string, std::string> tags;
  bool binary = false;
  // Secrets Manager keeps a deleted secret through a recovery window, during which its name stays
  // taken and its value cannot be read.
  bool pending_deletion = false;
};

// Names the key and the kind of change but never the value, so a comparison can be shown without
// revealing anything.
struct KeyChange {
  std::string key;
  std::string change;  // "added", "changed", "unchanged", "removed"
};

// The flags are separate from one another and from keys: a secret can have new tags and a new
// description while each entry of keys reads "unchanged".
struct SecretDiff {
  std::string action;  // "create", "update", "unchanged", "blocked"
  std::vector<KeyChange> keys;
  bool value_changed = false;
  bool format_only = false;
  bool description_changed = false;
  bool tags_changed = false;
  std::optional<std::string> note;
};

// What the plan assumed about one secret: the version it started from and the hash of the text it
// meant to write. The text itself is not included.
struct SecretFingerprint {
  std::string name;
  std::optional<std::string> base_version_id;
  std::string desired_sha256;
  std::string action;
};

// Makes a round trip: it leaves inside DirectPlan and returns as an argument of the apply command,
// which can answer "stale" with reasons. A field added here must therefore survive being written
// and read back.
struct DirectPlanFingerprint {
  std::string file_id;
  std::string s3_uri;
  // The ETag identifies the object's content as planned. The version id is absent when the bucket
  // keeps no versions.
  std::string s3_etag;
  std::optional<std::string> s3_version_id;
  std::string profile;
  std::string region;
  std::string account;
  std::vector<SecretFingerprint> secrets;
};

// Both sides appear as hashes only. current_sha256 is optional, since a secret yet to be created
// has no current text.
struct DirectPlanItem {
  std::string name;
  std::optional<std::string> arn;
  std::optional<std::string> current_version_id;
  std::string desired_sha256;
  std::optional<std::string> current_sha256;
  SecretDiff diff;
  // A text rather than a flag; absent means there is nothing to report.
  std::optional<std::string> terraform_managed;
};

// Lives beside the items of a plan rather than among them, and has no diff or action.
struct OrphanSecret {
  std::string name;
  std::optional<std::string> arn;
  bool pending_deletion = false;
  bool from_this_file = false;
};

struct DirectPlan {
  DirectPlanFingerprint fingerprint;
  std::string caller_arn;
  std::vector<DirectPlanItem> items;
  std::vector<OrphanSecret> orphans;
  std::vector<std::string> warnings;
  std::string created_at;
  // Has three states: true, false, and absent when neither is known.
  std::optional<bool> versioning_enabled;
};

// Repeats the account, profile and region of the fingerprint and adds counts. A plan with two
// secrets to create and one to update is confirmed with create 2 and update 1.
struct ApplyConfirmation {
  std::string account;
  std::string profile;
  std::string region;
  std::uint64_t create = 0;
  std::uint64_t update = 0;
};

// action and status are separate words: an item can have the action "update" and end as "failed"
// or "notAttempted".
struct DirectApplyItem {
  std::string name;
  std::string action;
  std::string status;  // "created", "updated", "unchanged", "alreadyApplied", "notAttempted", "failed"
  std::optional<std::string> version_id;
  std::optional<std::string> message;
};

// Used for both ways of deploying, so mode has to be read before target is interpreted.
struct LastDeploy {
  std::string mode;  // "direct" or "terraform"
  std::string at;
  std::string target;
  std::string s3_etag;
  std::optional<std::string> s3_version_id;
  std::uint64_t created = 0;
  std::uint64_t updated = 0;
  std::uint64_t unchanged = 0;
  std::uint64_t failed = 0;
};

// Has no CALDERIX_RECORD; apply_answer in deploy_module.cpp writes it. That function compares
// status with the literal "stale" and treats any other value as applied, so the spelling must
// match.
struct DirectApplyResult {
  std::string status;  // "stale" or "applied"
  std::vector<std::string> reasons;       // stale only
  std::vector<DirectApplyItem> results;   // applied only
  std::optional<LastDeploy> last_deploy;  // applied only
};

// actions is a list because Terraform describes a replacement as two actions, a delete and a
// create. The attribute lists hold names, not values.
struct TerraformResourceChange {
  std::string address;
  std::string resource_type;
  std::vector<std::string> actions;
  std::vector<std::string> changed_attributes;
  std::vector<std::string> sensitive_attributes;
};

// The counts and has_destroy are stored side by side and nothing here keeps them in step, so code
// that fills the summary must set them all.
struct TerraformPlanSummary {
  std::uint64_t add = 0;
  std::uint64_t change = 0;
  std::uint64_t destroy = 0;
  std::uint64_t replace = 0;
  bool has_destroy = false;
  std::vector<TerraformResourceChange> resources;
  std::vector<TerraformResourceChange> drifted;
  std::vector<std::string> output_changes;
  std::optional<std::string> terraform_version;
};

// The ETag and version id record which state of the S3 object the plan was made from, so a later
// run can tell whether the file has moved on.
struct SavedPlanInfo {
  std::string created_at;
  std::string s3_etag;
  std::optional<std::string> s3_version_id;
  TerraformPlanSummary summary;
};

struct TerraformRunResult {
  std::string step;
  // Absent means there is no exit code to report, which must stay distinct from 0, the code of a
  // successful process.
  std::optional<std::int32_t> exit_code;
  bool cancelled = false;
  bool ok = false;
  // Absent means the step did not say; false means it found no changes.
  std::optional<bool> has_changes;
  std::optional<TerraformPlanSummary> summary;
  // One text, unlike the list of reasons in DirectApplyResult.
  std::optional<std::string> stale;
  std::optional<LastDeploy> last_deploy;
};

}  // namespace calderix::secrets::deploy

// The quoted names are the keys in the written JSON. In this file optional marks exactly the
// std::optional members, and a record nested in another is described before it; new records should
// keep to both.
CALDERIX_RECORD(calderix::secrets::deploy::KeyChange, "KeyChange", false, required("key", &A::key),
                required("change", &A::change));
CALDERIX_RECORD(calderix::secrets::deploy::SecretDiff, "SecretDiff", false, required("action", &A::action),
                required("keys", &A::keys), required("valueChanged", &A::value_changed),
                required("formatOnly", &A::format_only), required("descriptionChanged", &A::description_changed),
                required("tagsChanged", &A::tags_changed), optional("note", &A::note));
CALDERIX_RECORD(calderix::secrets::deploy::SecretFingerprint, "SecretFingerprint", false,
                required("name", &A::name), optional("baseVersionId", &A::base_version_id),
                required("desiredSha256", &A::desired_sha256), required("action", &A::action));
// Read as well as written, since SecretsApplyDirectArgs contains it. A key renamed here must
// change on both sides at once.
CALDERIX_RECORD(calderix::secrets::deploy::DirectPlanFingerprint, "DirectPlanFingerprint", false,
                required("fileId", &A::file_id), required("s3Uri", &A::s3_uri), required("s3Etag", &A::s3_etag),
                optional("s3VersionId", &A::s3_version_id), required("profile", &A::profile),
                required("region", &A::region), required("account", &A::account), required("secrets", &A::secrets));
CALDERIX_RECORD(calderix::secrets::deploy::DirectPlanItem, "DirectPlanItem", false, required("name", &A::name),
                optional("arn", &A::arn), optional("currentVersionId", &A::current_version_id),
                required("desiredSha256", &A::desired_sha256), optional("currentSha256", &A::current_sha256),
                required("diff", &A::diff), optional("terraformManaged", &A::terraform_managed));
CALDERIX_RECORD(calderix::secrets::deploy::OrphanSecret, "OrphanSecret", false, required("name", &A::name),
                optional("arn", &A::arn), required("pendingDeletion", &A::pending_deletion),
                required("fromThisFile", &A::from_this_file));
CALDERIX_RECORD(calderix::secrets::deploy::DirectPlan, "DirectPlan", false, required("fingerprint", &A::fingerprint),
                required("callerArn", &A::caller_arn), required("items", &A::items), required("orphans", &A::orphans),
                required("warnings", &A::warnings), required("createdAt", &A::created_at),
                optional("versioningEnabled", &A::versioning_enabled));
// All five members are required, so a confirmation that leaves out a count is not read as zero.
CALDERIX_RECORD(calderix::secrets::deploy::ApplyConfirmation, "ApplyConfirmation", false,
                required("account", &A::account), required("profile", &A::profile), required("region", &A::region),
                required("create", &A::create), required("update", &A::update));
CALDERIX_RECORD(calderix::secrets::deploy::DirectApplyItem, "DirectApplyItem", false, required("name", &A::name),
                required("action", &A::action), required("status", &A::status),
                optional("versionId", &A::version_id), optional("message", &A::message));
CALDERIX_RECORD(calderix::secrets::deploy::LastDeploy, "LastDeploy", false, required("mode", &A::mode),
                required("at", &A::at), required("target", &A::target), required("s3Etag", &A::s3_etag),
                optional("s3VersionId", &A::s3_version_id), required("created", &A::created),
                required("updated", &A::updated), required("unchanged", &A::unchanged), required("failed", &A::failed));
CALDERIX_RECORD(calderix::secrets::deploy::TerraformResourceChange, "TerraformResourceChange", false,
                required("address", &A::address), required("resourceType", &A::resource_type),
                required("actions", &A::actions), required("changedAttributes", &A::changed_attributes),
                required("sensitiveAttributes", &A::sensitive_attributes));
CALDERIX_RECORD(calderix::secrets::deploy::TerraformPlanSummary, "TerraformPlanSummary", false,
                required("add", &A::add), required("change", &A::change), required("destroy", &A::destroy),
                required("replace", &A::replace), required("hasDestroy", &A::has_destroy),
                required("resources", &A::resources), required("drifted", &A::drifted),
                required("outputChanges", &A::output_changes), optional("terraformVersion", &A::terraform_version));
CALDERIX_RECORD(calderix::secrets::deploy::SavedPlanInfo, "SavedPlanInfo", false,
                required("createdAt", &A::created_at), required("s3Etag", &A::s3_etag),
                optional("s3VersionId", &A::s3_version_id), required("summary", &A::summary));
// step, cancelled and ok are required, so a reader can tell how a run ended without interpreting
// the exit code.
CALDERIX_RECORD(calderix::secrets::deploy::TerraformRunResult, "TerraformRunResult", false,
                required("step", &A::step), optional("exitCode", &A::exit_code), required("cancelled", &A::cancelled),
                required("ok", &A::ok), optional("hasChanges", &A::has_changes), optional("summary", &A::summary),
                optional("stale", &A::stale), optional("lastDeploy", &A::last_deploy));
