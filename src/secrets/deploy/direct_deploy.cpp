/*
 * Plans and applies the deploy of a managed file's secrets straight to AWS Secrets Manager, and
 * reads single deployed values for display. Planning compares each secret in the decrypted
 * document with what AWS holds and returns a fingerprint of the S3 object, the target, the account
 * and each secret's base version. Applying takes that fingerprint back and checks it step by step
 * against the present state; a mismatch ends the apply before the first write. Only then are the
 * secrets written one after another, each read back to verify it, and the counts recorded as the
 * last deploy. AWS failures become readable sentences on the way, thrown as UserError or kept in a
 * secret's result.
 */
#include "secrets/deploy/direct_deploy.hpp"

#include <fmt/format.h>

#include "aws/aws_error.hpp"
#include "aws/error_text.hpp"
#include "aws/loaders.hpp"
#include "core/errors.hpp"
#include "core/text/hash.hpp"
#include "core/text/time_text.hpp"
#include "secrets/deploy/deploy_texts.hpp"
#include "secrets/deploy/secret_comparison.hpp"
#include "secrets/deploy/write_identity.hpp"
#include "secrets/managed_file_lookup.hpp"

namespace calderix::secrets::deploy {

namespace {

constexpr std::string_view kDescribeSecret = "DescribeSecret";
constexpr std::string_view kGetSecretValue = "GetSecretValue";
constexpr std::string_view kCreateSecret = "CreateSecret";
constexpr std::string_view kPutSecretValue = "PutSecretValue";
constexpr std::string_view kUpdateSecret = "UpdateSecret";
constexpr std::string_view kTagResource = "TagResource";
constexpr std::string_view kListSecrets = "ListSecrets";

[[noreturn]] void fail_with(std::string_view sentence) { throw UserError(std::string(sentence)); }

std::string now_text() { return format_iso8601(std::chrono::system_clock::now()); }

// The sentence of a failed Secrets Manager or S3 call, naming the profile.
std::string failure_sentence(std::exception_ptr failure, const std::string& profile, const std::string& action) {
  // Rethrowing lets the type of the stored exception choose the wording. The specific types have
  // to stay ahead of std::exception, which would otherwise catch a UserError and reword a sentence
  // that is already fit to show.
  try {
    std::rethrow_exception(failure);
  } catch (const aws::AwsError& e) {
    return aws::profile_aws_error_text(profile, action, e);
  } catch (const UserError& e) {
    return e.what();
  } catch (const std::exception& e) {
    return aws::error_text_of(std::current_exception(), action, "secretsmanager");
  }
}

// Runs one AWS call; a failure comes back as its sentence, a service error code alongside.
struct CallOutcome {
  // Holds the response only when failure is empty.
  Json answer;
  std::optional<std::string> failure;
  // Set for an AwsError only; other failures leave it empty, so a comparison with a service code
  // is false for them.
  std::string code;
};

// Turns exceptions into data so that callers can branch on the service code, for instance to read
// "not found" as an absent secret. The client reference and the operation's string_view are used
// after the coroutine starts, so both have to outlive the await; the operation constants above
// have static storage.
Task<CallOutcome> try_call(const aws::ServiceClient& client, std::string_view operation, Json params,
                           std::string profile, std::string action) {
  CallOutcome out;
  std::exception_ptr failure;
  try {
    out.answer = co_await client.call(operation, std::move(params));
    co_return out;
  } catch (const aws::AwsError& e) {
    out.code = e.code();
    failure = std::current_exception();
  } catch (...) {
    failure = std::current_exception();
  }
  out.failure = failure_sentence(failure, profile, action);
  co_return out;
}

// Gives none for a non-object, a missing key or a value that is not a string, so callers can probe
// a response without guarding against JSON type errors.
std::optional<std::string> text_member(const Json& doc, std::string_view key) {
  if (!doc.is_object()) return std::nullopt;
  const auto it = doc.find(std::string(key));
  if (it == doc.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// An explicit null counts as absent. The contains test has to come first, because at() throws on a
// missing key.
bool has_member(const Json& doc, std::string_view key) {
  return doc.is_object() && doc.contains(std::string(key)) && !doc.at(std::string(key)).is_null();
}

// Changes A to Z only, whatever the locale, so bytes of UTF-8 sequences pass through untouched.
std::string lower_ascii(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// Accepts 1 to 32 lowercase letters, digits and inner hyphens: "us-east-1" passes, "US-EAST-1" and
// "-east" do not. It checks the shape only, not whether the region exists.
bool valid_region(const std::string& region) {
  if (region.empty() || region.size() > 32 || region.front() == '-' || region.back() == '-') return false;
  for (char c : region) {
    if (!(c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) return false;
  }
  return true;
}

bool valid_secret_name(const std::string& name) {
  if (name.empty() || name.size() > 512) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    std::string_view("/_+=.@-").find(c) != std::string_view::npos;
    if (!ok) return false;
  }
  return true;
}

bool has_non_ascii(std::string_view text) {
  for (char c : text) {
    // The cast matters where char is signed: byte 0xC3 would be -61 there and never exceed 0x7F.
    if (static_cast<unsigned char>(c) > 0x7F) return true;
  }
  return false;
}

Json tags_json(const TagList& tags) {
  Json list = Json::array();
  for (const auto& [k, v] : tags) list.push_back({{"Key", k}, {"Value", v}});
  return list;
}

// None means there is no string to hash, either because the secret is absent or because it has no
// string value, as with a binary one.
std::optional<std::string> sha_of(const std::optional<DeployedSecret>& s) {
  if (!s || !s->secret_string) return std::nullopt;
  return sha256_hex(*s->secret_string);
}

}  // namespace

// The gate for planning, revealing and applying. The mode is tested first, so a Terraform file is
// refused even if it still carries a direct target.
DirectTarget direct_target_of(const ManagedFile& file) {
  if (file.deploy_mode != "direct") fail_with(texts::kDeploysThroughTerraform);
  if (!file.target) fail_with(texts::kSetDirectTarget);
  return *file.target;
}

Task<aws::ServiceClient> secrets_manager_client(std::string profile, std::string region) {
  // Checked before the client is built, so a malformed region fails with a clear sentence and no
  // AWS call.
  if (!valid_region(region)) fail_with(texts::kInvalidRegion);
  auto [client, resolved] = co_await aws::service_client(aws::services::secretsmanager, profile, region);
  co_return client;
}

// Reads metadata first and the value second. None means that AWS reported the secret as not found;
// every other describe failure throws, so a caller never takes an access error for a missing
// secret and tries to create it.
Task<std::optional<DeployedSecret>> read_deployed_secret(const aws::ServiceClient& client, std::string profile,
                                                         std::string name) {
  Json describe_params = {{"SecretId", name}};
  const std::string action = fmt::format("describe secret {}", name);
  const auto described = co_await try_call(client, kDescribeSecret, std::move(describe_params), profile, action);
  if (described.failure) {
    if (described.code == "ResourceNotFoundException") co_return std::nullopt;
    throw UserError(*described.failure);
  }
  const Json& d = described.answer;
  DeployedSecret s;
  // Falls back to the name, which SecretId accepts as well, so later calls have a usable
  // identifier.
  s.arn = text_member(d, "ARN").value_or(name);
  s.description = text_member(d, "Description");
  if (d.contains("Tags") && d["Tags"].is_array()) {
    for (const auto& tag : d["Tags"]) {
      const auto key = text_member(tag, "Key");
      if (!key) continue;
      s.tags[*key] = text_member(tag, "Value").value_or("");
    }
  }
  s.pending_deletion = has_member(d, "DeletedDate");
  // Stops here because Secrets Manager refuses to return the value of a secret that is scheduled
  // for deletion. The result then has metadata but no version or string.
  if (s.pending_deletion) co_return s;
  Json value_params = {{"SecretId", s.arn}, {"VersionStage", "AWSCURRENT"}};
  const std::string read_action = fmt::format("read the current value of {}", name);
  const auto value = co_await try_call(client, kGetSecretValue, std::move(value_params), profile, read_action);
  if (value.failure) {
    // The secret exists but has no current value. Returning it without one, rather than none,
    // makes write_one put a value into it instead of trying to create it.
    if (value.code == "ResourceNotFoundException") co_return s;
    throw UserError(*value.failure);
  }
  s.version_id = text_member(value.answer, "VersionId");
  s.secret_string = text_member(value.answer, "SecretString");
  s.binary = has_member(value.answer, "SecretBinary") && !s.secret_string;
  co_return s;
}

// Returns the first reason found, going from the file's own list to the AWS tags and then to other
// files' repository copies. Pass null for deployed_tags when the secret is not deployed; the tag
// test is then skipped.
std::optional<std::string> terraform_ownership_reason(DeploySources& sources, const ManagedFile& file,
                                                      const std::vector<ManagedFile>& files, const std::string& name,
                                                      const std::map<std::string, std::string>* deployed_tags) {
  for (const auto& n : file.terraform_managed_names) {
    if (n == name) return "Marked as Terraform-managed.";
  }
  if (deployed_tags) {
    for (const auto& [k, v] : *deployed_tags) {
      // Ignores ASCII case on both sides, so managedby=Terraform matches, while a key spelled
      // "managed-by" does not.
      if (lower_ascii(k) == "managedby" && lower_ascii(v) == "terraform") return "Tagged ManagedBy=terraform in AWS.";
    }
  }
  for (const auto& other : files) {
    if (other.id == file.id || other.deploy_mode != "terraform" || !other.git_path) continue;
    const auto names = sources.declared_secret_names(other);
    // A copy whose names cannot be read gives no reason; the search goes on with the next file.
    if (!names) continue;
    for (const auto& n : *names) {
      if (n == name) return fmt::format("Also declared in Terraform-mode file \"{}\".", other.label);
    }
  }
  return std::nullopt;
}

// Makes no changes in AWS. Document, account and client are obtained before the comparison, so a
// failure in any of them throws before the first secret is read.
Task<DirectPlan> plan_direct_deploy(DeploySources& sources, std::string id, SecretsManagerConnector connect) {
  const auto files = co_await sources.load_workspace();
  const ManagedFile& file = managed_file_with_id(files, id);
  const DirectTarget target = direct_target_of(file);
  const ManagedDocument doc = co_await sources.load_managed_document(file, std::nullopt, std::nullopt);
  const CallerIdentity caller = co_await sources.identify_caller(target.profile, target.region);
  const aws::ServiceClient client = co_await connect(target.profile, target.region);

  DirectPlan plan;
  plan.caller_arn = caller.arn;
  std::vector<std::string> names;
  for (const auto& desired : doc.secrets) {
    // Reads run one at a time, so items and warnings keep the order of the document.
    const auto deployed = co_await read_deployed_secret(client, target.profile, desired.name);
    DirectPlanItem item;
    item.name = desired.name;
    item.diff = compare_secret_to_deployed(desired, deployed);
    if (has_non_ascii(desired.secret_string)) {
      plan.warnings.push_back(fmt::format(fmt::runtime(texts::kNonAsciiWarning), desired.name));
    }
    if (deployed) {
      item.arn = deployed->arn;
      item.current_version_id = deployed->version_id;
    }
    // Both hashes go into the item, so the plan can show whether values differ without carrying
    // them.
    item.current_sha256 = sha_of(deployed);
    item.desired_sha256 = desired.sha256;
    item.terraform_managed =
        terraform_ownership_reason(sources, file, files, desired.name, deployed ? &deployed->tags : nullptr);
    plan.items.push_back(std::move(item));
    names.push_back(desired.name);
  }

  struct Found {
    std::optional<std::string> arn;
    std::optional<std::string> source;
    bool deleted = false;
  };
  // Keyed by name, so a secret that both searches find appears once, with the later entry
  // replacing the earlier. The map's order also sorts the orphans by name.
  std::map<std::string, Found> found;
  // The lambda is a coroutine that reaches its captures through the closure object, so it has to
  // stay a named local that outlives each await. The string arguments are references too;
  // temporaries passed to it last until the awaited expression ends.
  const auto list = [&](const std::string& filter_key, const std::string& value, bool only_this_file) -> Task<void> {
    Json params = {{"MaxResults", 100},
                   {"IncludePlannedDeletion", true},
                   {"Filters", Json::array({{{"Key", filter_key}, {"Values", Json::array({value})}}})}};
    std::exception_ptr failure;
    try {
      co_await aws::paginate(client, kListSecrets, params, "NextToken", "NextToken", [&](const Json& page) {
        if (!page.contains("SecretList") || !page["SecretList"].is_array()) return true;
        for (const auto& entry : page["SecretList"]) {
          const auto name = text_member(entry, "Name");
          if (!name) continue;
          std::optional<std::string> source;
          if (entry.contains("Tags") && entry["Tags"].is_array()) {
            for (const auto& tag : entry["Tags"]) {
              if (text_member(tag, "Key") == std::optional<std::string>("tolvane:source")) {
                source = text_member(tag, "Value");
                break;
              }
            }
          }
          // The tag-key filter also matches secrets deployed from other files, so the tag's value
          // decides. An entry without a readable value is skipped too.
          if (only_this_file && source != file.s3_uri) continue;
          found[*name] = {text_member(entry, "ARN"), source, has_member(entry, "DeletedDate")};
        }
        return true;
      });
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) throw UserError(failure_sentence(failure, target.profile, "list secrets"));
  };
  // Two searches find candidates for orphans: secrets tagged as coming from this file, wherever
  // they are named, and then secrets under the path prefix that the document's names share,
  // whoever made them. The second is skipped when there is no common prefix.
  co_await list("tag-key", "tolvane:source", true);
  if (const auto prefix = common_path_prefix(names)) co_await list("name", *prefix, false);
  for (const auto& [name, entry] : found) {
    if (std::find(names.begin(), names.end(), name) != names.end()) continue;
    // The last member tells the two kinds apart: true only if the source tag names this file's S3
    // object. A secret without that tag gives false, since an empty optional never equals a
    // string.
    plan.orphans.push_back({name, entry.arn, entry.deleted, entry.source == file.s3_uri});
  }
  if (doc.versioning_enabled != true) plan.warnings.emplace_back(texts::kVersioningWarning);

  plan.versioning_enabled = doc.versioning_enabled;
  // apply_direct_deploy checks its input against these fields, so anything added here that should
  // guard an apply also needs a check there.
  plan.fingerprint.file_id = file.id;
  plan.fingerprint.s3_uri = file.s3_uri;
  plan.fingerprint.s3_etag = doc.object.etag;
  plan.fingerprint.s3_version_id = doc.object.version_id;
  plan.fingerprint.profile = target.profile;
  plan.fingerprint.region = target.region;
  plan.fingerprint.account = caller.account;
  for (const auto& item : plan.items) {
    plan.fingerprint.secrets.push_back({item.name, item.current_version_id, item.desired_sha256, item.diff.action});
  }
  plan.created_at = now_text();
  co_return plan;
}

// Returns none if the secret is absent, has no string value, or holds text that is not a JSON
// object. Failures of the AWS read itself still throw UserError.
Task<std::optional<std::string>> reveal_deployed_value(DeploySources& sources, std::string id, std::string name,
                                                       std::string key, SecretsManagerConnector connect) {
  const auto files = co_await sources.load_workspace();
  const DirectTarget target = direct_target_of(managed_file_with_id(files, id));
  // The name comes from the caller and not from the document, so it is checked before it is sent
  // to AWS as a SecretId.
  if (!valid_secret_name(name)) fail_with(texts::kInvalidSecretName);
  const aws::ServiceClient client = co_await connect(target.profile, target.region);
  const auto deployed = co_await read_deployed_secret(client, target.profile, name);
  if (!deployed || !deployed->secret_string) co_return std::nullopt;
  try {
    const json::JsonNode value = json::parse_json_document(*deployed->secret_string);
    if (!value.is_object()) co_return std::nullopt;
    co_return json_value_display_text(value.find(key));
  } catch (const json::SyntaxError&) {
    co_return std::nullopt;
  }
}

namespace {

struct PlannedSecret {
  // Points into the loaded document, which has to stay alive and unmodified until the last write.
  const DesiredSecret* desired = nullptr;
  SecretFingerprint fingerprint;
  std::optional<DeployedSecret> deployed;
  SecretChange change;
};

// Writes one secret and reports the outcome as a status, so that one failed call does not keep the
// following secrets from being tried. For an existing secret the order is value, description,
// tags; a failed step ends the sequence, and what earlier steps changed stays in AWS.
Task<DirectApplyItem> write_one(const aws::ServiceClient& client, const std::string& profile, const ManagedFile& file,
                                const std::string& source_version, const PlannedSecret& p) {
  const DesiredSecret& d = *p.desired;
  DirectApplyItem item{d.name, p.fingerprint.action, "unchanged", p.deployed ? p.deployed->version_id : std::nullopt,
                       std::nullopt};
  if (p.fingerprint.action == "blocked") {
    item.status = "notAttempted";
    item.message = std::string(texts::kNotAttempted);
    co_return item;
  }
  if (p.fingerprint.action == "unchanged") co_return item;
  if (std::holds_alternative<AlreadyHoldsDesired>(p.change)) {
    item.status = "alreadyApplied";
    co_return item;
  }
  // Secrets Manager uses this token to recognise a repeated request. It is built from the source
  // version, name, value hash and planned base version, with no clock or random input at this
  // point.
  const std::string token = client_request_token(source_version, d.name, d.sha256, p.fingerprint.base_version_id);
  const TagList tags = deployed_secret_tags(d, file.s3_uri, source_version);
  std::optional<std::string> written;
  if (!p.deployed) {
    Json params = {{"Name", d.name}, {"ClientRequestToken", token}, {"SecretString", d.secret_string}};
    if (d.description) params["Description"] = *d.description;
    // Sent with the create call, so a new secret does not exist for a time without its source tag,
    // which planning relies on to find orphans.
    params["Tags"] = tags_json(tags);
    const std::string action = fmt::format("create {}", d.name);
    const auto r = co_await try_call(client, kCreateSecret, std::move(params), profile, action);
    if (r.failure) {
      item.status = "failed";
      item.message = r.failure;
      co_return item;
    }
    written = text_member(r.answer, "VersionId");
  } else {
    const DeployedSecret& current = *p.deployed;
    // Kept if only the description or tags need changing, since neither creates a new version.
    written = current.version_id;
    // A secret without a string value, such as a binary one, always takes this branch. An equal
    // string is not written again, which avoids a needless new version.
    if (!current.secret_string || *current.secret_string != d.secret_string) {
      Json params = {{"SecretId", current.arn}, {"ClientRequestToken", token}, {"SecretString", d.secret_string}};
      const std::string action = fmt::format("update {}", d.name);
      const auto r = co_await try_call(client, kPutSecretValue, std::move(params), profile, action);
      if (r.failure) {
        item.status = "failed";
        item.message = r.failure;
        co_return item;
      }
      written = text_member(r.answer, "VersionId");
    }
    // A description missing from the document leaves the deployed one alone; it does not clear it.
    if (d.description && (!current.description || *current.description != *d.description)) {
      Json params = {{"SecretId", current.arn}, {"Description", *d.description}};
      const std::string action = fmt::format("update the description of {}", d.name);
      const auto r = co_await try_call(client, kUpdateSecret, std::move(params), profile, action);
      if (r.failure) {
        item.status = "failed";
        item.message = r.failure;
        co_return item;
      }
    }
    // Runs for every existing secret that gets this far, even if the value was equal. TagResource
    // adds or overwrites the listed keys and keeps the others.
    Json params = {{"SecretId", current.arn}, {"Tags", tags_json(tags)}};
    const std::string action = fmt::format("tag {}", d.name);
    const auto r = co_await try_call(client, kTagResource, std::move(params), profile, action);
    if (r.failure) {
      item.status = "failed";
      item.message = r.failure;
      co_return item;
    }
  }
  item.version_id = written;
  // A successful response is not taken as proof: the current value is read again and its hash
  // compared with the desired one. A different value, perhaps from another writer, or no string at
  // all gives "failed" although the write calls succeeded.
  std::optional<DeployedSecret> verified;
  std::optional<std::string> verify_failure;
  try {
    verified = co_await read_deployed_secret(client, profile, d.name);
  } catch (const UserError& e) {
    verify_failure = e.what();
  }
  if (verify_failure) {
    item.status = "failed";
    item.message = fmt::format(fmt::runtime(texts::kCouldNotVerify), *verify_failure);
  } else if (!verified || !verified->secret_string || sha256_hex(*verified->secret_string) != d.sha256) {
    item.status = "failed";
    item.message = std::string(texts::kNotHoldingPlanned);
  } else {
    item.status = p.deployed ? "updated" : "created";
    item.version_id = verified->version_id;
  }
  co_return item;
}

// S3 reports the version ID "null" for objects stored without versioning. Treating that, an empty
// string and no value as the same keeps an unversioned object from looking changed.
bool none_or_null(const std::optional<std::string>& v) { return !v || v->empty() || *v == "null"; }

}  // namespace

// The checks run in a fixed order: target, confirmation, account, S3 object, document, and then
// each deployed secret. Most mismatches return a "stale" result; a wrong confirmation or a missing
// object throws.
Task<DirectApplyResult> apply_direct_deploy(DeploySources& sources, std::string id, DirectPlanFingerprint fp,
                                            ApplyConfirmation confirmation, SecretsManagerConnector connect) {
  const auto stale = [](std::string reason) {
    DirectApplyResult r;
    r.status = "stale";
    r.reasons.push_back(std::move(reason));
    return r;
  };
  const auto files = co_await sources.load_workspace();
  const ManagedFile& file = managed_file_with_id(files, id);
  const DirectTarget target = direct_target_of(file);
  // Lives in the coroutine frame, so the file stays locked through the writes and the record of
  // the deploy.
  const FileLock lock = sources.lock_managed_file(id);
  if (fp.file_id != id || fp.s3_uri != file.s3_uri || fp.profile != target.profile || fp.region != target.region) {
    co_return stale(std::string(texts::kStaleTarget));
  }
  // Recounted from the fingerprint and compared with what the user confirmed. With two creates,
  // one update and three unchanged secrets, the confirmation has to say 2 and 1; unchanged and
  // blocked ones are not counted.
  std::uint64_t creates = 0;
  std::uint64_t updates = 0;
  for (const auto& s : fp.secrets) {
    creates += s.action == "create";
    updates += s.action == "update";
  }
  if (confirmation.account != fp.account || confirmation.profile != fp.profile || confirmation.region != fp.region ||
      confirmation.create != creates || confirmation.update != updates) {
    fail_with(texts::kConfirmationMismatch);
  }
  // A profile can point to other credentials since the plan was made, so its account is looked up
  // again before anything is written.
  const CallerIdentity caller = co_await sources.identify_caller(target.profile, target.region);
  if (caller.account != fp.account) {
    co_return stale(fmt::format(fmt::runtime(texts::kStaleAccount), target.profile, caller.account, fp.account));
  }
  const ObjectHead head = co_await sources.head_encrypted_object(file);
  if (!head) fail_with(texts::kObjectMissing);
  const std::optional<std::string> head_version = none_or_null(head->version_id) ? std::nullopt : head->version_id;
  const std::optional<std::string> planned_version = none_or_null(fp.s3_version_id) ? std::nullopt : fp.s3_version_id;
  if (head->etag != fp.s3_etag || head_version != planned_version) co_return stale(std::string(texts::kStaleObject));
  std::optional<ManagedDocument> doc;
  std::optional<std::string> read_failure;
  try {
    // Reads by the planned version and ETag, because the object could still change between the
    // HEAD above and this read.
    doc = co_await sources.load_managed_document(file, planned_version, fp.s3_etag);
  } catch (const UserError& e) {
    read_failure = e.what();
  }
  if (read_failure) {
    // Recognises the failed ETag condition by its wording. If that phrase changes where the error
    // is raised, the case surfaces as a thrown error instead of a stale plan.
    if (read_failure->find("changed since it was read") != std::string::npos) {
      co_return stale(std::string(texts::kStaleObject));
    }
    throw UserError(*read_failure);
  }
  std::map<std::string, SecretFingerprint> planned;
  for (const auto& s : fp.secrets) planned[s.name] = s;
  // The size test catches names that exist on one side only, and repeated names, which the map
  // folds into one.
  if (doc->secrets.size() != planned.size() || secrets_differ_from_fingerprint(doc->secrets, planned)) {
    co_return stale(std::string(texts::kStaleDocument));
  }
  const aws::ServiceClient client = co_await connect(target.profile, target.region);

  std::vector<PlannedSecret> work;
  std::vector<std::string> reasons;
  for (const auto& desired : doc->secrets) {
    PlannedSecret p;
    p.desired = &desired;
    // at() throws for an unknown name, so this has to stay after the comparison of document and
    // fingerprint.
    p.fingerprint = planned.at(desired.name);
    p.deployed = co_await read_deployed_secret(client, target.profile, desired.name);
    p.change = secret_change_since_plan(p.fingerprint.base_version_id, p.deployed ? p.deployed->version_id : std::nullopt,
                                        sha_of(p.deployed), desired.sha256);
    // The variant holds a string only if the secret changed in a way that blocks the apply.
    if (const auto* reason = std::get_if<std::string>(&p.change)) reasons.push_back(desired.name + " " + *reason);
    work.push_back(std::move(p));
  }
  // All secrets are checked before the first write and all reasons are gathered, so one changed
  // secret stops the whole apply and the user sees every conflict at once.
  if (!reasons.empty()) {
    DirectApplyResult r;
    r.status = "stale";
    r.reasons = std::move(reasons);
    co_return r;
  }

  const std::string source_version = deploy_source_version(fp.s3_version_id, fp.s3_etag);
  DirectApplyResult result;
  result.status = "applied";
  // Runs in sequence and continues past failures, so "applied" means that the writes were
  // attempted; each item's own status tells how it went.
  for (const auto& p : work) result.results.push_back(co_await write_one(client, target.profile, file, source_version, p));
  LastDeploy last;
  last.mode = "direct";
  last.at = now_text();
  last.target = fmt::format("{} \u00b7 {} \u00b7 {}", fp.account, target.profile, target.region);
  last.s3_etag = fp.s3_etag;
  last.s3_version_id = fp.s3_version_id;
  // Folds six statuses into four counts. One created, one alreadyApplied and one notAttempted item
  // give created 1, updated 1 and failed 1.
  for (const auto& item : result.results) {
    if (item.status == "created") ++last.created;
    if (item.status == "updated" || item.status == "alreadyApplied") ++last.updated;
    if (item.status == "unchanged") ++last.unchanged;
    if (item.status == "failed" || item.status == "notAttempted") ++last.failed;
  }
  co_await sources.record_last_deploy(id, last);
  result.last_deploy = last;
  co_return result;
}

}  // namespace calderix::secrets::deploy
