// Opening and saving a managed file: the encrypted object read from S3 and decrypted with sops
// into memory only; the edited document encrypted, proved, written back under the ETag it was
// opened at, read back, and mirrored to the repository copy.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/codec/describe.hpp"
#include "core/runtime.hpp"
#include "secrets/secrets_records.hpp"
#include "secrets/secrets_s3.hpp"
#include "secrets/sops_metadata.hpp"
#include "secrets/sops_runs.hpp"

namespace calderix::secrets {

struct OpenedFile {
  std::string file_id;
  std::string plaintext;
  S3ObjectInfo object;
  std::optional<bool> versioning_enabled;
  std::vector<SopsKmsEntry> kms;
  std::string decrypted_with_profile;
  std::vector<std::string> wrapper_keys;
  std::optional<std::string> sops_version;
  RepoCopyStatus repo;
  std::vector<std::string> warnings;
};

struct SaveOutcome {
  std::string status;  // "saved" or "conflict"
  std::optional<S3ObjectInfo> object;
  std::optional<RepoCopyStatus> repo;
  std::optional<std::string> repo_error;
  std::optional<std::string> message;
};

struct ManagedFileStatus {
  std::string file_id;
  std::optional<S3ObjectInfo> object;
  std::optional<bool> versioning_enabled;
  RepoCopyStatus repo;
  std::optional<std::string> error;
  std::string checked_at;
};

Task<OpenedFile> secrets_open(std::string id, SopsTimings timings = {});
// The S3 side and the repository copy as they are now; S3 failures become `error`.
Task<ManagedFileStatus> secrets_file_status(std::string id);
Task<SaveOutcome> secrets_save(std::string id, std::string plaintext, std::string base_etag, SopsTimings timings = {});

// The JSON answers (the two shapes of a save keep only their own keys).
Json write_save_outcome(const SaveOutcome& outcome);

}  // namespace calderix::secrets

CALDERIX_RECORD(calderix::secrets::ManagedFileStatus, "ManagedFileStatus", false, required("fileId", &A::file_id),
                optional("object", &A::object), optional("versioningEnabled", &A::versioning_enabled),
                required("repo", &A::repo), optional("error", &A::error), required("checkedAt", &A::checked_at));
CALDERIX_RECORD(calderix::secrets::OpenedFile, "OpenedFile", false, required("fileId", &A::file_id),
                required("plaintext", &A::plaintext), required("object", &A::object),
                optional("versioningEnabled", &A::versioning_enabled), required("kms", &A::kms),
                required("decryptedWithProfile", &A::decrypted_with_profile),
                required("wrapperKeys", &A::wrapper_keys), optional("sopsVersion", &A::sops_version),
                required("repo", &A::repo), required("warnings", &A::warnings));
