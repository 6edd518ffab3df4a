/*
 * Translates between the stored records of the secrets feature and the deploy code's own types,
 * and forwards each request to the function that does the work. Names without the deploy:: prefix
 * are the stored side. Reads from S3 go through object_place, which turns a file's URI into a
 * bucket, a key and a client, and results come back through the to_deploy overloads. Decryption
 * goes through decrypt, which needs the stored record looked up by id. The adapter keeps nothing
 * but the sops timings, so the workspace is loaded again for each request that needs it.
 */
#include "secrets/deploy_sources_adapter.hpp"

#include <utility>

#include "aws/loaders.hpp"
#include "aws/services.hpp"
#include "core/errors.hpp"
#include "core/json/json.hpp"
#include "core/json/json_document.hpp"
#include "core/text/utf8.hpp"
#include "records/s3_uri.hpp"
#include "secrets/managed_file_checks.hpp"
#include "secrets/repo_copy.hpp"
#include "secrets/secrets_document.hpp"
#include "secrets/secrets_s3.hpp"
#include "secrets/sops_metadata.hpp"
#include "secrets/tool_environment.hpp"
#include "secrets/workspace_registry.hpp"

namespace calderix::secrets {
namespace deploy_adapter {

deploy::ManagedFile to_deploy(const ManagedFile& f) {
  deploy::ManagedFile out;
  out.id = f.id;
  out.label = f.label;
  out.s3_uri = f.s3_uri;
  out.s3_profile = f.s3_profile;
  out.deploy_mode = f.deploy_mode;
  out.wrapper_key = f.wrapper_key;
  if (f.target) out.target = deploy::DirectTarget{f.target->profile, f.target->region};
  // Filled by position, as are the other brace lists here: most fields are strings, so two swapped
  // ones would still compile and put a value under the wrong name.
  for (const auto& t : f.terraform_targets)
    out.terraform_targets.push_back({t.id, t.label, t.working_dir, t.aws_profile, t.init_args, t.plan_args});
  out.git_path = f.git_path;
  out.terraform_managed_names = f.terraform_managed_names;
  return out;
}

deploy::S3ObjectInfo to_deploy(const S3ObjectInfo& i) {
  // A negative size is clamped before the cast, since -1 would otherwise turn into
  // 18446744073709551615.
  return {i.etag, i.version_id, i.last_modified, static_cast<std::uint64_t>(i.size < 0 ? 0 : i.size)};
}

deploy::DesiredSecret to_deploy(const DesiredSecret& s) {
  return {s.name, s.secret_string, s.sha256, s.description, s.tags, s.keys};
}

// The stored record of the file; the deploy code's copy lacks the profile map sops needs.
ManagedFile stored_file(const std::string& id) { return find_managed_file(load_workspace(), id); }

struct ObjectPlace {
  S3Location location;
  aws::ServiceClient client;
};

Task<ObjectPlace> object_place(const deploy::ManagedFile& file) {
  S3Location location = parse_s3_object_uri(file.s3_uri);
  aws::ServiceClient client = co_await s3_client_for_bucket(file.s3_profile, location.bucket);
  // The bucket is read from location to get the client before location is moved into the result;
  // the two steps cannot trade places.
  co_return ObjectPlace{std::move(location), std::move(client)};
}

// Both references must stay valid until the task has finished, because the coroutine does not copy
// what they refer to. The UTF-8 check comes first, so binary content ends in a plain message
// before the metadata parser or sops sees it.
Task<DecryptedDocument> decrypt(const ManagedFile& stored, const std::string& encrypted, SopsTimings timings) {
  if (!is_valid_utf8(encrypted)) throw UserError("Encrypted file is not UTF-8.");
  const SecretsRegistry registry = load_workspace();
  const std::string sops = resolve_sops_path(registry);
  SopsSummary summary = parse_sops_metadata(encrypted);
  co_return co_await sops_decrypt(sops, encrypted, summary.kms, stored.kms_profile_map, stored.s3_profile, timings);
}

class Adapter final : public deploy::DeploySources {
 public:
  explicit Adapter(SopsTimings timings) : timings_(timings) {}

  Task<std::vector<deploy::ManagedFile>> load_workspace() override {
    std::vector<deploy::ManagedFile> out;
    // The secrets:: prefix is needed: inside the class the bare name finds the member function,
    // which would then call itself instead of loading the registry. The same holds for the other
    // forwarded calls that share a member's name.
    for (const auto& f : secrets::load_workspace().files) out.push_back(to_deploy(f));
    co_return out;
  }

  Task<deploy::EncryptedObject> read_encrypted_object(const deploy::ManagedFile& file) override {
    ObjectPlace place = co_await object_place(file);
    EncryptedObject object = co_await secrets::read_encrypted_object(
        place.client, file.s3_profile, place.location.bucket, place.location.key, std::nullopt, std::nullopt);
    co_return deploy::EncryptedObject{std::move(object.bytes), to_deploy(object.info)};
  }

  // The object's identity; a missing object is no identity rather than a failure.
  Task<deploy::ObjectHead> head_encrypted_object(const deploy::ManagedFile& file) override {
    ObjectPlace place = co_await object_place(file);
    std::optional<S3ObjectInfo> head =
        co_await secrets::head_encrypted_object(place.client, file.s3_profile, place.location.bucket, place.location.key);
    if (!head) co_return std::nullopt;
    co_return to_deploy(*head);
  }

  Task<deploy::ManagedDocument> load_managed_document(const deploy::ManagedFile& file,
                                                      const std::optional<std::string>& version_id,
                                                      const std::optional<std::string>& if_match) override {
    // The caller's copy supplies the URI, profile and wrapper key; the stored record is fetched
    // just for decryption, so the id must still be in the workspace.
    const ManagedFile stored = stored_file(file.id);
    ObjectPlace place = co_await object_place(file);
    // The version id and the ETag condition are handed on as given, so the caller decides whether
    // this reads the latest object or one exact state of it.
    EncryptedObject object = co_await secrets::read_encrypted_object(
        place.client, file.s3_profile, place.location.bucket, place.location.key, version_id, if_match);
    std::optional<bool> versioning = co_await bucket_versioning_enabled(place.client, place.location.bucket);
    DecryptedDocument doc = co_await decrypt(stored, object.bytes, timings_);
    deploy::ManagedDocument out;
    for (const auto& s : validate_secrets_document(doc.document, file.wrapper_key)) out.secrets.push_back(to_deploy(s));
    out.object = to_deploy(object.info);
    out.versioning_enabled = versioning;
    co_return out;
  }

  deploy::RepoCopy repository_copy_status(const deploy::ManagedFile& file, const std::string& encrypted) override {
    const RepoCopyStatus s = secrets::repository_copy_status(stored_file(file.id), std::string_view(encrypted));
    return {s.state, s.path, s.repo_sha256, s.s3_sha256, s.message};
  }

  // Gives either the values or the reason they could not be read, never both. A UserError is
  // turned into that reason; other exceptions still reach the caller.
  Task<deploy::FileValues> file_secret_values(const deploy::ManagedFile& file, const std::string& encrypted) override {
    deploy::FileValues out;
    std::optional<std::string> failure;
    try {
      const DecryptedDocument doc = co_await decrypt(stored_file(file.id), encrypted, timings_);
      collect_secret_strings(doc.document, out.values);
    } catch (const UserError& e) {
      failure = e.what();
    }
    if (failure) {
      // Collecting may have stopped part way, and a partial list would look like the complete set
      // of values, so it is dropped.
      out.values.clear();
      out.unreadable = std::move(failure);
    }
    co_return out;
  }

  // The member names under the file's wrapper key in its repository copy: sops leaves names
  // readable, so no decryption is needed.
  std::optional<std::vector<std::string>> declared_secret_names(const deploy::ManagedFile& file) override {
    // No value means the names could not be determined, which differs from an empty list: a
    // wrapper of {} gives an empty list, while an unlinked file, a missing wrapper or one that is
    // not an object gives none.
    if (!file.git_path) return std::nullopt;
    try {
      const LocalFile copy = read_repository_copy(*file.git_path);
      const json::JsonNode doc = json::parse_json_document(copy.bytes);
      const json::JsonNode* wrapper = doc.find(file.wrapper_key);
      if (!wrapper || !wrapper->is_object()) return std::nullopt;
      std::vector<std::string> names;
      for (const auto& [name, value] : wrapper->members) names.push_back(name);
      // Names alone are copied; the values next to them are still encrypted text.
      return names;
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }

  Task<deploy::CallerIdentity> identify_caller(const std::string& profile, const std::string& region) override {
    auto [sts, resolved] = co_await aws::service_client(aws::services::sts, profile, region);
    const Json identity = co_await sts.call("GetCallerIdentity");
    deploy::CallerIdentity out;
    // Each field is taken only when it is a string. A missing Arn leaves arn empty, but without an
    // account the caller is not identified and the call fails.
    if (auto it = identity.find("Account"); it != identity.end() && it->is_string()) out.account = it->get<std::string>();
    if (auto it = identity.find("Arn"); it != identity.end() && it->is_string()) out.arn = it->get<std::string>();
    if (out.account.empty()) throw UserError("Could not identify the AWS account of profile '" + profile + "'.");
    co_return out;
  }

  deploy::FileLock lock_managed_file(const std::string& id) override { return secrets::lock_managed_file(id); }

  Task<void> record_last_deploy(const std::string& id, const deploy::LastDeploy& last) override {
    secrets::record_last_deploy(id, LastDeploy{last.mode, last.at, last.target, last.s3_etag, last.s3_version_id,
                                               last.created, last.updated, last.unchanged, last.failed});
    co_return;
  }

  // The path is resolved from a registry loaded on this call, so it follows the workspace as it is
  // now and not as it was when the adapter was made.
  std::string resolve_terraform_path() override { return secrets::resolve_terraform_path(secrets::load_workspace()); }

  std::filesystem::path validate_working_directory(const std::string& dir) override {
    // Throws for a relative path, a '..' part or a directory that does not exist; otherwise gives
    // the path with its symlinks resolved at this moment.
    return secrets::validate_working_directory(dir);
  }

  std::vector<std::pair<std::string, std::string>> tool_environment(const std::string& program,
                                                                   const std::string& profile) override {
    return secrets::tool_environment(program, profile, true);
  }

 private:
  SopsTimings timings_;
};

}  // namespace deploy_adapter

// The member coroutines use the adapter through this after they resume, for example to read the
// timings, so the returned pointer must be kept until every task started from it has finished.
std::shared_ptr<deploy::DeploySources> make_deploy_sources(SopsTimings timings) {
  return std::make_shared<deploy_adapter::Adapter>(timings);
}

}  // namespace calderix::secrets
