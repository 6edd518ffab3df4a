// The two ways a file enters the workspace. Creating one encrypts the first document with
// sops and writes it to S3 only where nothing exists yet; importing one registers an S3 object
// where it lies, or uploads a local file without ever replacing a different object. Either
// way the object comes first, then the workspace entry, then the repository copy, and a
// failure after a step leaves the earlier steps in place. The per-file lock of the new id is
// held from the first write on.
#pragma once

#include <string>
#include <vector>

#include "core/runtime.hpp"
#include "secrets/secrets_records.hpp"
#include "secrets/sops_runs.hpp"

namespace calderix::secrets {

// The workspace as written after the file was added. Throws UserError with the sentence.
Task<SecretsRegistry> secrets_create_file(ManagedFile file, std::vector<std::string> kms_arns, std::string plaintext,
                                          SopsTimings timings = {});
Task<SecretsRegistry> secrets_import_file(ManagedFile file, SourceRef source);

}  // namespace calderix::secrets
