// The secrets files commands as the pages call them: each reads its arguments record and runs
// the operation of the workspace, tool or document code. The deployment commands are
// registered by the deployment module, which reaches the files through the sources installed here.
#include "core/codec/codec.hpp"
#include "dispatch/module.hpp"
#include "dispatch/no_args.hpp"
#include "secrets/account_lookups.hpp"
#include "secrets/create_import.hpp"
#include "secrets/deploy_sources_adapter.hpp"
#include "secrets/file_commands.hpp"
#include "secrets/managed_file_checks.hpp"
#include "secrets/s3_location_picker.hpp"
#include "secrets/source_inspection.hpp"
#include "secrets/repo_sync.hpp"
#include "secrets/tool_status.hpp"
#include "secrets/workspace_registry.hpp"

namespace calderix::secrets {
namespace {

// The argument records sit in an unnamed namespace, yet the CALDERIX_RECORD lines at global scope
// can name them through calderix::secrets, because members of an unnamed namespace are visible in
// the one around it within the same source file.
struct FileArgs {
  ManagedFile file;
};
// Shared by the commands that need nothing but a file's id: remove, open and status.
struct IdArgs {
  std::string id;
};
struct ProfilesArgs {
  std::vector<std::string> profiles;
};
struct KmsAliasesArgs {
  std::string profile;
  std::string region;
};
// The ETag is the one the page last saw; the pull reads the object only if it still matches.
struct RepoPullArgs {
  std::string id;
  std::string expected_etag;
};
// Carries one guard for each side: the ETag for the S3 object that will be replaced, and the
// digest for the repository copy that will be uploaded.
struct RepoPushArgs {
  std::string id;
  std::string expected_etag;
  std::string expected_repo_sha256;
};
// Holds the edited plaintext together with the ETag of the version the edit started from.
struct SaveArgs {
  std::string id;
  std::string plaintext;
  std::string base_etag;
};
struct CreateArgs {
  ManagedFile file;
  std::vector<std::string> kms_arns;
  std::string plaintext;
};
struct ImportArgs {
  ManagedFile file;
  SourceRef source;
};
struct InspectArgs {
  SourceRef source;
};
// The token is absent for the first page of a folder and is the previous reply's next token for
// later ones.
struct PickerArgs {
  std::string profile;
  std::string bucket;
  std::string prefix;
  std::optional<std::string> continuation_token;
};

}  // namespace
}  // namespace calderix::secrets

// These lines tie the JSON field names the pages send to the members. The quoted names are part of
// the contract with the pages: renaming a member is a local change, renaming a quoted field is
// not. The namespace is closed above and reopened below because the macro is used at global scope
// with full names.
CALDERIX_RECORD(calderix::secrets::FileArgs, "SecretsFileArgs", false, required("file", &A::file));
CALDERIX_RECORD(calderix::secrets::IdArgs, "SecretsIdArgs", false, required("id", &A::id));
CALDERIX_RECORD(calderix::secrets::ProfilesArgs, "SecretsProfilesArgs", false, required("profiles", &A::profiles));
CALDERIX_RECORD(calderix::secrets::KmsAliasesArgs, "SecretsKmsAliasesArgs", false, required("profile", &A::profile),
                required("region", &A::region));
CALDERIX_RECORD(calderix::secrets::RepoPullArgs, "SecretsRepoPullArgs", false, required("id", &A::id),
                required("expectedEtag", &A::expected_etag));
CALDERIX_RECORD(calderix::secrets::RepoPushArgs, "SecretsRepoPushArgs", false, required("id", &A::id),
                required("expectedEtag", &A::expected_etag), required("expectedRepoSha256", &A::expected_repo_sha256));
CALDERIX_RECORD(calderix::secrets::SaveArgs, "SecretsSaveArgs", false, required("id", &A::id),
                required("plaintext", &A::plaintext), required("baseEtag", &A::base_etag));
CALDERIX_RECORD(calderix::secrets::CreateArgs, "SecretsCreateArgs", false, required("file", &A::file),
                required("kmsArns", &A::kms_arns), required("plaintext", &A::plaintext));
CALDERIX_RECORD(calderix::secrets::ImportArgs, "SecretsImportArgs", false, required("file", &A::file),
                required("source", &A::source));
CALDERIX_RECORD(calderix::secrets::InspectArgs, "SecretsInspectArgs", false, required("source", &A::source));
// The continuation token is the one optional field among these argument records, matching its
// std::optional member; a request without it starts at the first page.
CALDERIX_RECORD(calderix::secrets::PickerArgs, "S3PickerArgs", false, required("profile", &A::profile),
                required("bucket", &A::bucket), required("prefix", &A::prefix),
                optional("continuationToken", &A::continuation_token));

namespace calderix::secrets {
namespace {

using dispatch::CommandContext;

// load_workspace returns a plain value, so co_return is what turns it into the Task a command must
// give. Handlers whose operation already returns a Task of the right type simply pass that Task
// on.
Task<SecretsRegistry> load_registry(const dispatch::NoArgs&, CommandContext&) { co_return load_workspace(); }

// Works on a copy because the arguments are const and validation rewrites fields in place; the
// normalised copy is what gets stored. A broken rule throws before the save, so the workspace
// keeps its earlier record.
Task<SecretsRegistry> save_file_config(const FileArgs& a, CommandContext&) {
  ManagedFile file = a.file;
  validate_managed_file(file);
  co_return save_managed_file(std::move(file));
}

Task<SecretsRegistry> remove_file_config(const IdArgs& a, CommandContext&) { co_return remove_managed_file(a.id); }

Task<SecretsRegistry> set_tool_paths(const ToolPaths& a, CommandContext&) { co_return secrets_set_tool_paths(a); }

Task<ToolsStatus> tool_status(const dispatch::NoArgs&, CommandContext&) { return secrets_tool_status(); }

Task<std::vector<ProfileAccount>> profile_accounts(const ProfilesArgs& a, CommandContext&) {
  return secrets_profile_accounts(a.profiles);
}

Task<KmsAliasList> kms_aliases(const KmsAliasesArgs& a, CommandContext&) { return secrets_kms_aliases(a.profile, a.region); }

Task<OpenedFile> open_file(const IdArgs& a, CommandContext&) { return secrets_open(a.id); }

Task<ManagedFileStatus> file_status(const IdArgs& a, CommandContext&) { return secrets_file_status(a.id); }

// Has to await the save, since the outcome is converted to JSON before it goes to the page. The
// arguments come by reference, so the record must stay alive until this coroutine has read it.
Task<Json> save_file(const SaveArgs& a, CommandContext&) {
  co_return write_save_outcome(co_await secrets_save(a.id, a.plaintext, a.base_etag));
}

Task<SecretsRegistry> create_file(const CreateArgs& a, CommandContext&) {
  return secrets_create_file(a.file, a.kms_arns, a.plaintext);
}

Task<SecretsRegistry> import_file(const ImportArgs& a, CommandContext&) { return secrets_import_file(a.file, a.source); }

Task<SourceInspection> inspect_source(const InspectArgs& a, CommandContext&) { return secrets_inspect_source(a.source); }

// The browse function takes its arguments by value, so the returned Task owns its own copies and
// does not lean on this record.
Task<S3PickerPage> picker_browse(const PickerArgs& a, CommandContext&) {
  return s3_uri_picker_browse(a.profile, a.bucket, a.prefix, a.continuation_token);
}

// As with the picker, the id and the ETag are copied into the pull's own coroutine, which matters
// because it uses them after this handler has returned.
Task<RepoCopyStatus> repo_pull(const RepoPullArgs& a, CommandContext&) {
  return secrets_repo_pull(a.id, a.expected_etag);
}

// A conflict arrives here as an ordinary outcome and is written to JSON like a successful save, so
// the page must look at the status; only other failures come as exceptions. The timings are left
// at their defaults.
Task<Json> repo_push(const RepoPushArgs& a, CommandContext&) {
  co_return write_save_outcome(co_await secrets_repo_push(a.id, a.expected_etag, a.expected_repo_sha256));
}

}  // namespace

// Called to make the commands reachable: a handler above that is not added here cannot be called
// by name.
void register_module(dispatch::Module& module) {
  // The deploy commands reach the files through these sources.
  deploy::install_deploy_sources(make_deploy_sources());
  // The quoted strings are the names the pages call, so changing one breaks its callers even
  // though the code still compiles. Each handler's parameter and return types settle which record
  // is read and which result is written.
  module.add("secrets_load_registry", &load_registry);
  module.add("secrets_save_file_config", &save_file_config);
  module.add("secrets_remove_file_config", &remove_file_config);
  module.add("secrets_set_tool_paths", &set_tool_paths);
  module.add("secrets_tool_status", &tool_status);
  module.add("secrets_profile_accounts", &profile_accounts);
  module.add("secrets_kms_aliases", &kms_aliases);
  module.add("secrets_open", &open_file);
  module.add("secrets_file_status", &file_status);
  module.add("secrets_save", &save_file);
  module.add("secrets_inspect_source", &inspect_source);
  module.add("secrets_create_file", &create_file);
  module.add("secrets_import_file", &import_file);
  // This name has no "secrets_" prefix, unlike the others in the list; keep it as it is, since
  // callers match the whole string.
  module.add("s3_uri_picker_browse", &picker_browse);
  module.add("secrets_repo_pull", &repo_pull);
  // Both repository commands take the same per-file lock inside their operations, so nothing here
  // needs to keep a pull and a push of one file apart.
  module.add("secrets_repo_push", &repo_push);
}

}  // namespace calderix::secrets
