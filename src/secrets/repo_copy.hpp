// The managed file's copy in the user's local repository, compared with and refreshed from the
// encrypted object in S3.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "secrets/secrets_records.hpp"

namespace calderix::secrets {

// Never fails: every problem is a state ("notLinked", "error", "missing", "same", "differs").
RepoCopyStatus repository_copy_status(const ManagedFile& file, const std::optional<std::string_view>& s3_bytes);

// Writes the bytes over the repository copy (atomically, 0644 when new) and gives its status;
// throws UserError. Without a repository path nothing is written.
RepoCopyStatus write_repository_copy(const ManagedFile& file, std::string_view bytes);

}  // namespace calderix::secrets
