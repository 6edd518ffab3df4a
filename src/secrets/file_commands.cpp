/*
 * Runs the open, status and save commands on one managed file, each starting from the registry
 * entry and the S3 location parsed from it. Open and save both read the encrypted object, check
 * that it is text and take its sops metadata before running sops. The ETag handed out on open
 * comes back as base_etag on save, where it guards both the read and the write, so a change made
 * by someone else ends as a conflict answer and not as an overwrite. The repository copy is
 * touched last, once S3 holds the confirmed bytes.
 */
#include "secrets/file_commands.hpp"

#include <fmt/format.h>

#include "core/codec/codec.hpp"
#include "core/errors.hpp"
#include "core/json/json.hpp"
#include "core/process/executable_lookup.hpp"
#include "core/text/time_text.hpp"
#include "core/text/utf8.hpp"
#include "records/s3_uri.hpp"
#include "secrets/managed_file_checks.hpp"
#include "secrets/repo_copy.hpp"
#include "secrets/secrets_document.hpp"
#include "secrets/tool_environment.hpp"
#include "secrets/workspace_registry.hpp"

namespace calderix::secrets {

Task<OpenedFile> secrets_open(std::string id, SopsTimings timings) {
  SecretsRegistry registry = load_workspace();
  ManagedFile file = find_managed_file(registry, id);
  // Resolved before the first S3 request, so a problem with the sops path shows up without any
  // network work.
  std::string sops = resolve_sops_path(registry);
  S3Location location = parse_s3_object_uri(file.s3_uri);
  aws::ServiceClient client = co_await s3_client_for_bucket(file.s3_profile, location.bucket);
  EncryptedObject object =
      co_await read_encrypted_object(client, file.s3_profile, location.bucket, location.key, std::nullopt, std::nullopt);
  std::optional<bool> versioning = co_await bucket_versioning_enabled(client, location.bucket);
  if (!is_valid_utf8(object.bytes)) throw UserError("Encrypted file is not UTF-8.");
  SopsSummary summary = parse_sops_metadata(object.bytes);
  DecryptedDocument doc =
      co_await sops_decrypt(sops, object.bytes, summary.kms, file.kms_profile_map, file.s3_profile, timings);

  OpenedFile out;
  out.file_id = id;
  out.plaintext = std::move(doc.plaintext);
  out.object = object.info;
  out.versioning_enabled = versioning;
  out.decrypted_with_profile = doc.profile;
  out.wrapper_keys = summary.wrapper_keys;
  out.sops_version = summary.sops_version;
  // Three states meet here: true passes, while false and unknown both give the warning.
  if (versioning != true)
    out.warnings.push_back(
        "Bucket versioning is not enabled (or not readable). Overwrites cannot be recovered and plans fall back to "
        "ETags.");
  // A missing wrapper key does not stop the file from opening; it only adds a warning.
  if (std::find(summary.wrapper_keys.begin(), summary.wrapper_keys.end(), file.wrapper_key) == summary.wrapper_keys.end())
    out.warnings.push_back(fmt::format(
        "The document has no \"{}\" wrapper key; Terraform would read no secrets from it.", file.wrapper_key));
  // Must run before summary.kms is moved into the result below, or it would loop over an emptied
  // list. Entries without an account are skipped, and two keys of the same unmapped account give
  // two warnings.
  for (const auto& k : summary.kms) {
    if (!k.account || file.kms_profile_map.count(*k.account)) continue;
    out.warnings.push_back(fmt::format("KMS key account {} has no mapped profile; saving will use '{}' for it.",
                                       *k.account, file.s3_profile));
  }
  out.kms = std::move(summary.kms);
  out.repo = repository_copy_status(file, std::string_view(object.bytes));
  co_return out;
}

Task<ManagedFileStatus> secrets_file_status(std::string id) {
  SecretsRegistry registry = load_workspace();
  ManagedFile file = find_managed_file(registry, id);
  ManagedFileStatus status;
  status.file_id = id;
  status.checked_at = format_iso8601(std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now()));
  S3Location location = parse_s3_object_uri(file.s3_uri);
  std::optional<EncryptedObject> object;
  std::optional<aws::ServiceClient> client;
  // A UserError from either step leaves object empty and its text in status.error, so the caller
  // still gets an answer about the repository copy.
  try {
    client.emplace(co_await s3_client_for_bucket(file.s3_profile, location.bucket));
    object = co_await read_encrypted_object(*client, file.s3_profile, location.bucket, location.key, std::nullopt,
                                            std::nullopt);
  } catch (const UserError& e) {
    status.error = e.what();
  }
  if (!object) {
    status.repo = repository_copy_status(file, std::nullopt);
    co_return status;
  }
  // The client is set whenever object is, since the read that fills object comes after it.
  status.versioning_enabled = co_await bucket_versioning_enabled(*client, location.bucket);
  status.repo = repository_copy_status(file, std::string_view(object->bytes));
  status.object = object->info;
  co_return status;
}

Task<SaveOutcome> secrets_save(std::string id, std::string plaintext, std::string base_etag, SopsTimings timings) {
  SecretsRegistry registry = load_workspace();
  ManagedFile file = find_managed_file(registry, id);
  // The permit lives in the coroutine's frame, so it is held across every await below until the
  // save returns or throws.
  FileLockPermit permit = lock_managed_file(file.id);
  if (plaintext.size() > kMaxEncryptedBytes) throw UserError("The document is larger than 1 MiB.");
  json::JsonNode document = checked_secrets_document(plaintext, file.wrapper_key);
  std::string sops = resolve_sops_path(registry);
  S3Location location = parse_s3_object_uri(file.s3_uri);
  aws::ServiceClient client = co_await s3_client_for_bucket(file.s3_profile, location.bucket);

  SaveOutcome conflict;
  conflict.status = "conflict";
  // Stays empty only when S3 reports that the object no longer matches base_etag; every other
  // failure is rethrown and not shown as a conflict.
  std::optional<EncryptedObject> current;
  try {
    current = co_await read_encrypted_object(client, file.s3_profile, location.bucket, location.key, std::nullopt,
                                             base_etag);
  } catch (const S3ObjectFailure& e) {
    if (!e.changed()) throw;
  }
  if (!current) {
    conflict.message = "The file changed in S3 since you opened it.";
    co_return conflict;
  }
  if (!is_valid_utf8(current->bytes)) throw UserError("Encrypted file is not UTF-8.");
  // Keys and selectors come from the object now in S3, not from the edited text, so a save keeps
  // the file's existing encryption settings.
  SopsSummary summary = parse_sops_metadata(current->bytes);

  EncryptRequest request;
  request.sops_path = sops;
  request.plaintext = plaintext;
  request.keys = summary.kms;
  request.file_name = sops_file_name(location.key);
  request.document = std::move(document);
  request.selectors = summary.selectors;
  request.file = file;
  std::string encrypted = co_await sops_encrypt(std::move(request), timings);

  std::optional<S3ObjectInfo> written;
  try {
    // The condition is sent a second time because the object can change while sops is encrypting;
    // the earlier read alone would not notice that.
    written = co_await put_encrypted_object(client, file.s3_profile, location.bucket, location.key, encrypted, base_etag);
  } catch (const S3ObjectFailure& e) {
    if (!e.changed()) throw;
  }
  if (!written) {
    conflict.message = "The file changed in S3 while saving; nothing was written.";
    co_return conflict;
  }
  std::optional<EncryptedObject> back;
  std::string reread_error;
  // By the version written when S3 keeps versions, else by the new ETag.
  std::optional<std::string> by_version = written->version_id;
  std::optional<std::string> by_etag;
  if (!by_version) by_etag = written->etag;
  try {
    back = co_await read_encrypted_object(client, file.s3_profile, location.bucket, location.key, by_version, by_etag);
  } catch (const UserError& e) {
    reread_error = e.what();
  }
  // The object has already been written from here on, which is why both messages begin with
  // "Saved". Trying again with the old base_etag would then run into the conflict answer.
  if (!back) throw UserError(fmt::format("Saved, but could not re-read the object to confirm it: {}", reread_error));
  if (back->bytes != encrypted)
    throw UserError("Saved, but S3 returned different bytes on re-read. Reopen the file and check its history.");
  // The answer to an S3 write carries no modification time, so it is taken from the re-read.
  written->last_modified = back->info.last_modified;

  SaveOutcome saved;
  saved.status = "saved";
  saved.object = *written;
  // A failed repository write does not undo or fail the save: the status stays "saved", repo
  // describes the copy as it is, and repo_error holds the reason.
  try {
    saved.repo = write_repository_copy(file, encrypted);
  } catch (const UserError& e) {
    saved.repo = repository_copy_status(file, std::string_view(encrypted));
    saved.repo_error = e.what();
  }
  co_return saved;
}

Json write_save_outcome(const SaveOutcome& outcome) {
  Json out = Json::object();
  out["status"] = outcome.status;
  if (outcome.status == "conflict") {
    out["message"] = outcome.message.value_or("");
    return out;
  }
  // Any status other than "conflict" must come with object and repo set, as both are dereferenced
  // without a check. repoError is written as null when there is none, so the key is always
  // present.
  out["object"] = codec::write(*outcome.object);
  out["repo"] = codec::write(*outcome.repo);
  out["repoError"] = outcome.repo_error ? Json(*outcome.repo_error) : Json(nullptr);
  return out;
}

}  // namespace calderix::secrets
