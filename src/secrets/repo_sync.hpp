// Moving a managed file's encrypted bytes between S3 and its repository copy, unchanged, in
// either direction. Both sides are guarded against changes made since the page compared them:
// the S3 object by its ETag (If-Match on the read or the write), the copy by its digest. A push
// first proves the copy is an intact SOPS file whose plaintext is a valid secrets document; the
// plaintext never leaves memory. Both hold the file's lock and refuse while another changing
// operation on the same file runs.
#pragma once

#include <string>

#include "core/runtime.hpp"
#include "secrets/file_commands.hpp"
#include "secrets/secrets_records.hpp"
#include "secrets/sops_runs.hpp"

namespace calderix::secrets {

// Replaces the repository copy with the S3 object last seen at `expected_etag`; the copy's
// status afterwards. Throws UserError with the sentence for the user.
Task<RepoCopyStatus> secrets_repo_pull(std::string id, std::string expected_etag);

// Uploads the repository copy last seen with `expected_repo_sha256` over the S3 object last
// seen at `expected_etag`. A refused conditional write is a "conflict" outcome, not an error.
Task<SaveOutcome> secrets_repo_push(std::string id, std::string expected_etag, std::string expected_repo_sha256,
                                    SopsTimings timings = {});

}  // namespace calderix::secrets
