// The secrets workspace: secrets-workspace.json in the application data folder, the only copy
// of the managed files and tool paths. Every operation reads the file afresh under one
// process-wide lock; an edit holds the lock from its read to the end of its atomic write, so
// two edits never overwrite each other. All of them are short blocking calls that throw
// UserError with the sentence for the user.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "secrets/secrets_records.hpp"

namespace calderix::secrets {

// The workspace file's path; creates the data folder. "App data directory is unavailable.".
std::filesystem::path workspace_file_path();

// The registry as stored (version 1 and nothing else when there is no file; writes nothing).
SecretsRegistry load_workspace();

// Appends a file that passed validate_managed_file; the registry as written.
SecretsRegistry add_managed_file(const ManagedFile& file);
// Replaces the first stored file with the same id, carrying its lastDeploy over when the
// s3Uri is unchanged; "That managed file no longer exists." when none has the id.
SecretsRegistry save_managed_file(ManagedFile file);
// Drops every file with the id (none: no error; the file is still rewritten).
SecretsRegistry remove_managed_file(std::string_view id);
// Sets each tool path as given, or clears it when absent or blank.
SecretsRegistry store_tool_paths(const ToolPaths& paths);
// Stores a deploy's outcome on the first file with the id (none: dropped).
SecretsRegistry record_last_deploy(std::string_view id, const LastDeploy& deploy);

// The first file with the id, or "That managed file no longer exists. Reload the workspace.".
const ManagedFile& find_managed_file(const SecretsRegistry& registry, std::string_view id);

// The registry's text: compact for the pages, indented for the file.
std::string registry_compact_text(const SecretsRegistry& registry);
std::string registry_file_text(const SecretsRegistry& registry);

}  // namespace calderix::secrets
