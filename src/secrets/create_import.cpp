/*
 * Brings a new managed file into the workspace, either by encrypting a first document or by taking
 * over an encrypted one. Both commands start with checked_new_file, take the lock of the file's
 * id, and carry one string of encrypted bytes through to the end, so the S3 object and any
 * repository copy written hold the same content. Creation checks the settings, keys, document and
 * repository path before sops runs or S3 is contacted. Import has to read its source first, and
 * checks the wrapper key before it uploads or registers anything.
 */
#include "secrets/create_import.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>

#include <fmt/format.h>

#include "aws/kms_arn.hpp"
#include "core/errors.hpp"
#include "core/text/utf8.hpp"
#include "records/s3_uri.hpp"
#include "secrets/managed_file_checks.hpp"
#include "secrets/repo_copy.hpp"
#include "secrets/secrets_document.hpp"
#include "secrets/secrets_s3.hpp"
#include "secrets/source_inspection.hpp"
#include "secrets/tool_environment.hpp"
#include "secrets/workspace_registry.hpp"

namespace calderix::secrets {
namespace {

constexpr std::string_view kAlreadyManaged = "This S3 location is already managed.";

// The new file's settings, checked and normalised; refused when the workspace already has
// its id or its location.
ManagedFile checked_new_file(ManagedFile file) {
  // A deploy record sent along with the settings is dropped, so a new file starts without one.
  file.last_deploy.reset();
  validate_managed_file(file);
  // A match on either the id or the location is enough, and both give the same sentence.
  for (const auto& stored : load_workspace().files)
    if (stored.id == file.id || stored.s3_uri == file.s3_uri) throw UserError(std::string(kAlreadyManaged));
  return file;
}

// Keeps the order and any duplicates of the list given. One malformed ARN refuses the whole list,
// and an empty list is refused after the loop.
std::vector<SopsKmsEntry> kms_keys_of(const std::vector<std::string>& arns) {
  std::vector<SopsKmsEntry> keys;
  for (const auto& arn : arns) {
    auto parsed = aws::parse_kms_key_arn(arn);
    if (!parsed) throw UserError(fmt::format("{} is not a KMS key or alias ARN.", truncate_chars(arn, 120)));
    SopsKmsEntry key;
    key.arn = arn;
    key.account = parsed->account;
    keys.push_back(std::move(key));
  }
  if (keys.empty()) throw UserError("Choose at least one KMS key.");
  return keys;
}

// The name must match exactly. The error lists the keys that were found, joined as "a, b".
void check_wrapper_key(const SopsSummary& summary, const std::string& wrapper_key) {
  const auto& found = summary.wrapper_keys;
  if (std::find(found.begin(), found.end(), wrapper_key) != found.end()) return;
  std::string joined;
  for (const auto& key : found) joined += (joined.empty() ? "" : ", ") + key;
  throw UserError(fmt::format("The file has no \"{}\" wrapper key (found: {}).", wrapper_key, joined));
}

}  // namespace

Task<SecretsRegistry> secrets_create_file(ManagedFile file, std::vector<std::string> kms_arns, std::string plaintext,
                                          SopsTimings timings) {
  file = checked_new_file(std::move(file));
  std::vector<SopsKmsEntry> keys = kms_keys_of(kms_arns);
  json::JsonNode document = checked_secrets_document(plaintext, file.wrapper_key);
  if (file.git_path) {
    // symlink_status does not follow links, so a dangling link counts as an existing file. With
    // the error code it does not throw, and a path whose state cannot be determined is not
    // not_found either, so it is refused too.
    const std::filesystem::path path = validate_repository_path(*file.git_path);
    std::error_code ec;
    if (std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found)
      throw UserError("A file already exists at the repository path; import it instead of creating a new one.");
  }

  // The permit is a local of the coroutine, so it lives across each co_await below until the
  // function ends.
  FileLockPermit permit = lock_managed_file(file.id);
  const std::string sops = resolve_sops_path(load_workspace());
  const S3Location location = parse_s3_object_uri(file.s3_uri);

  EncryptRequest request;
  request.sops_path = sops;
  // plaintext and document are two forms of the same content. Both are moved from here on, so
  // checks that need them belong above.
  request.plaintext = std::move(plaintext);
  request.keys = std::move(keys);
  request.file_name = sops_file_name(location.key);
  request.document = std::move(document);
  // sops leaves values in clear when their key ends in this suffix.
  request.selectors.unencrypted_suffix = "_unencrypted";
  // Copied, not moved: file is still needed for the upload, the registration and the repository
  // copy.
  request.file = file;
  const std::string encrypted = co_await sops_encrypt(std::move(request), timings);

  aws::ServiceClient client = co_await s3_client_for_bucket(file.s3_profile, location.bucket);
  bool exists = false;
  try {
    // The last argument names no earlier object, so the write goes through only where nothing
    // exists yet. changed() reports that something was there; other failures pass on as they are.
    co_await put_encrypted_object(client, file.s3_profile, location.bucket, location.key, encrypted, std::nullopt);
  } catch (const S3ObjectFailure& e) {
    if (!e.changed()) throw;
    exists = true;
  }
  if (exists) throw UserError("An object already exists at that S3 location. Import it instead.");

  SecretsRegistry registry = add_managed_file(file);
  write_repository_copy(file, encrypted);
  co_return registry;
}

Task<SecretsRegistry> secrets_import_file(ManagedFile file, SourceRef source) {
  file = checked_new_file(std::move(file));
  FileLockPermit permit = lock_managed_file(file.id);
  const S3Location location = parse_s3_object_uri(file.s3_uri);
  aws::ServiceClient client = co_await s3_client_for_bucket(file.s3_profile, location.bucket);

  std::string bytes;
  if (source.kind == "s3") {
    // An S3 file is registered where it lies, never copied.
    if (!source.uri || *source.uri != file.s3_uri)
      throw UserError("When importing from S3 the managed location is the source object.");
    // The object is read for its wrapper keys and for the repository copy; this branch writes
    // nothing to S3.
    EncryptedObject object = co_await read_encrypted_object(client, file.s3_profile, location.bucket, location.key,
                                                            std::nullopt, std::nullopt);
    bytes = std::move(object.bytes);
    check_wrapper_key(read_source_metadata(bytes), file.wrapper_key);
  } else if (source.kind == "local") {
    bytes = read_local_source(source);
    check_wrapper_key(read_source_metadata(bytes), file.wrapper_key);
    // The flag carries the outcome out of the handler, because C++ does not allow co_await inside
    // a catch block and the comparison below has to read the object.
    bool exists = false;
    try {
      co_await put_encrypted_object(client, file.s3_profile, location.bucket, location.key, bytes, std::nullopt);
    } catch (const S3ObjectFailure& e) {
      if (!e.changed()) throw;
      exists = true;
    }
    if (exists) {
      // The same bytes already there (an earlier import that stopped half way) are this file.
      EncryptedObject there = co_await read_encrypted_object(client, file.s3_profile, location.bucket, location.key,
                                                             std::nullopt, std::nullopt);
      // Comparing whole contents makes a repeated import go on to the registration, while a
      // differing object is left untouched.
      if (there.bytes != bytes)
        throw UserError(
            "A different object already exists at that S3 location. Choose another location or import from S3.");
    }
  } else {
    throw UserError("Unknown source.");
  }

  SecretsRegistry registry = add_managed_file(file);
  // Only a missing copy is written. In any other state the repository file is left as it is, and
  // the import still succeeds.
  if (repository_copy_status(file, std::string_view(bytes)).state == "missing") write_repository_copy(file, bytes);
  co_return registry;
}

}  // namespace calderix::secrets
