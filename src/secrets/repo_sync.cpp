/*
 * Copies one managed file's encrypted bytes between S3 and the linked repository copy, in an order
 * that puts every check before the write. Each direction looks the file up, takes its lock, reads
 * the source side, checks the bytes and only then writes the other side. The bytes checked are the
 * very ones written, held in memory in between, so a change to the source during the run cannot
 * slip past the checks.
 */
#include "secrets/repo_sync.hpp"

#include "core/errors.hpp"
#include "core/json/json_document.hpp"
#include "core/text/hash.hpp"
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
namespace {

void require_linked(const ManagedFile& file) {
  if (!file.git_path) throw UserError("This file has no linked repository copy.");
}

}  // namespace

Task<RepoCopyStatus> secrets_repo_pull(std::string id, std::string expected_etag) {
  const ManagedFile file = find_managed_file(load_workspace(), id);
  require_linked(file);
  // The permit is a local of the coroutine, so it stays alive across each co_await below until the
  // write is done.
  FileLockPermit permit = lock_managed_file(file.id);
  S3Location location = parse_s3_object_uri(file.s3_uri);
  aws::ServiceClient client = co_await s3_client_for_bucket(file.s3_profile, location.bucket);
  // If-Match: the bytes written are exactly the object the page compared against.
  EncryptedObject object = co_await read_encrypted_object(client, file.s3_profile, location.bucket, location.key,
                                                          std::nullopt, std::move(expected_etag));
  if (!is_valid_utf8(object.bytes)) throw UserError("Encrypted file is not UTF-8.");
  // The result is not needed; parsing before the write means that a document refused here leaves
  // the repository copy untouched.
  parse_sops_metadata(object.bytes);
  co_return write_repository_copy(file, object.bytes);
}

Task<SaveOutcome> secrets_repo_push(std::string id, std::string expected_etag, std::string expected_repo_sha256,
                                    SopsTimings timings) {
  const SecretsRegistry registry = load_workspace();
  const ManagedFile file = find_managed_file(registry, id);
  FileLockPermit permit = lock_managed_file(file.id);
  require_linked(file);
  LocalFile copy = read_repository_copy(*file.git_path);
  // Compares the digest of the bytes just read, which are also the bytes decrypted and uploaded
  // below; the file is not read again before the upload.
  if (sha256_hex(copy.bytes) != expected_repo_sha256)
    throw UserError("The repository file changed since it was compared. Refresh and review again.");
  if (!is_valid_utf8(copy.bytes)) throw UserError("Repository file is not UTF-8.");
  SopsSummary summary = parse_sops_metadata(copy.bytes);
  std::string sops = resolve_sops_path(registry);
  {
    // A copy edited by hand fails its MAC here and never reaches S3; the plaintext is dropped
    // at the end of this block.
    DecryptedDocument doc =
        co_await sops_decrypt(sops, copy.bytes, summary.kms, file.kms_profile_map, file.s3_profile, timings);
    validate_secrets_document(doc.document, file.wrapper_key);
  }
  S3Location location = parse_s3_object_uri(file.s3_uri);
  aws::ServiceClient client = co_await s3_client_for_bucket(file.s3_profile, location.bucket);
  // Stays empty only when the upload was refused because the object had changed; any other S3
  // failure is rethrown, so an empty value can safely mean "conflict" below.
  std::optional<S3ObjectInfo> written;
  try {
    written = co_await put_encrypted_object(client, file.s3_profile, location.bucket, location.key, copy.bytes,
                                            std::move(expected_etag));
  } catch (const S3ObjectFailure& e) {
    if (!e.changed()) throw;
  }
  if (!written) {
    SaveOutcome conflict;
    conflict.status = "conflict";
    conflict.message = "The file changed in S3 since it was compared; nothing was uploaded.";
    co_return conflict;
  }
  SaveOutcome saved;
  saved.status = "saved";
  saved.object = *written;
  // Reads the copy from disk again and compares it with the uploaded bytes, so an edit made while
  // the upload ran shows as "differs" although the save succeeded.
  saved.repo = repository_copy_status(file, std::string_view(copy.bytes));
  co_return saved;
}

}  // namespace calderix::secrets
