// What deploying needs from the managed-files side of the secrets feature: the workspace's
// records, the encrypted object in S3 and its decrypted document, the repository copy, the
// caller's account, the file lock, the tool settings and the record of the last deploy.
//
// The deploy commands reach all of it through one DeploySources object installed at start
// (install_deploy_sources); tests install a stand-in. Secrets Manager itself is called by the
// deploy code directly.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/runtime.hpp"
#include "secrets/deploy/deploy_records.hpp"

namespace calderix::secrets::deploy {

struct DirectTarget {
  std::string profile;
  std::string region;
};

struct TerraformTarget {
  std::string id;
  std::string label;
  std::string working_dir;
  std::string aws_profile;
  std::vector<std::string> init_args;
  std::vector<std::string> plan_args;
};

struct ManagedFile {
  std::string id;
  std::string label;
  std::string s3_uri;
  std::string s3_profile;
  std::string deploy_mode;  // "direct" or "terraform"
  std::string wrapper_key;
  std::optional<DirectTarget> target;
  std::vector<TerraformTarget> terraform_targets;
  std::optional<std::string> git_path;
  std::vector<std::string> terraform_managed_names;
};

// The identity of one version of the encrypted object.
struct S3ObjectInfo {
  std::string etag;  // as S3 gives it, quotes included
  std::optional<std::string> version_id;
  std::optional<std::string> last_modified;
  std::uint64_t size = 0;
};

struct EncryptedObject {
  std::string bytes;
  S3ObjectInfo info;
};

struct ManagedDocument {
  std::vector<DesiredSecret> secrets;
  S3ObjectInfo object;
  std::optional<bool> versioning_enabled;
};

// The repository copy against the bytes just read from S3.
struct RepoCopy {
  std::string state;  // "notLinked", "missing", "same", "differs" or "error"
  std::optional<std::string> path;
  std::optional<std::string> repo_sha256;  // of the repository copy, when it could be read
  std::optional<std::string> s3_sha256;
  std::optional<std::string> message;
};

// A file's string values for masking tool output, or why they could not be read.
struct FileValues {
  std::vector<std::string> values;
  std::optional<std::string> unreadable;  // the reason; values are then empty
};

struct CallerIdentity {
  std::string account;
  std::string arn;
};

// Held while an operation changes a managed file; released when destroyed.
using FileLock = std::shared_ptr<void>;

// A HEAD of the encrypted object: its identity, or none when S3 answered 404.
using ObjectHead = std::optional<S3ObjectInfo>;

class DeploySources {
 public:
  virtual ~DeploySources() = default;
  // Every failure below throws UserError with the sentence the page shows.
  virtual Task<std::vector<ManagedFile>> load_workspace() = 0;
  virtual Task<EncryptedObject> read_encrypted_object(const ManagedFile& file) = 0;
  virtual Task<ObjectHead> head_encrypted_object(const ManagedFile& file) = 0;
  // Reads the given version (or the latest), on condition of the ETag when one is given;
  // decrypts and validates it.
  virtual Task<ManagedDocument> load_managed_document(const ManagedFile& file,
                                                      const std::optional<std::string>& version_id,
                                                      const std::optional<std::string>& if_match) = 0;
  virtual RepoCopy repository_copy_status(const ManagedFile& file, const std::string& encrypted) = 0;
  virtual Task<FileValues> file_secret_values(const ManagedFile& file, const std::string& encrypted) = 0;
  // The secret names another file's repository copy declares, or none when unreadable.
  virtual std::optional<std::vector<std::string>> declared_secret_names(const ManagedFile& file) = 0;
  virtual Task<CallerIdentity> identify_caller(const std::string& profile, const std::string& region) = 0;
  virtual FileLock lock_managed_file(const std::string& id) = 0;
  virtual Task<void> record_last_deploy(const std::string& id, const LastDeploy& last) = 0;
  virtual std::string resolve_terraform_path() = 0;
  virtual std::filesystem::path validate_working_directory(const std::string& dir) = 0;
  virtual std::vector<std::pair<std::string, std::string>> tool_environment(const std::string& program,
                                                                           const std::string& profile) = 0;
};

void install_deploy_sources(std::shared_ptr<DeploySources> sources);
// The installed sources; throws UserError when none is installed.
std::shared_ptr<DeploySources> deploy_sources();

}  // namespace calderix::secrets::deploy

CALDERIX_RECORD(calderix::secrets::deploy::S3ObjectInfo, "S3ObjectInfo", false, required("etag", &A::etag),
                optional("versionId", &A::version_id), optional("lastModified", &A::last_modified),
                required("size", &A::size));
