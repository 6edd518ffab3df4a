// The records of the secrets workspace as they cross the command boundary and as they are kept
// in secrets-workspace.json: the managed files with their direct and Terraform targets, the
// outcome of their last deploy, the tool paths, and the source of an import. Described once
// for the codec; the deployment records live with the deployment code.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/codec/describe.hpp"

namespace calderix::secrets {

struct DirectTarget {
  std::string profile;
  std::string region;
  bool operator==(const DirectTarget&) const = default;
};

struct TerraformTarget {
  std::string id;
  std::string label;
  std::string working_dir;
  std::vector<std::string> init_args;
  std::vector<std::string> plan_args;
  std::string aws_profile;
  bool operator==(const TerraformTarget&) const = default;
};

struct LastDeploy {
  std::string mode;
  std::string at;
  std::string target;
  std::string s3_etag;
  std::optional<std::string> s3_version_id;
  std::uint64_t created = 0;
  std::uint64_t updated = 0;
  std::uint64_t unchanged = 0;
  std::uint64_t failed = 0;
  bool operator==(const LastDeploy&) const = default;
};

struct ManagedFile {
  std::string id;
  std::string label;
  std::string s3_uri;
  std::string s3_profile;
  std::string deploy_mode;
  std::string wrapper_key;
  std::optional<DirectTarget> target;
  std::vector<TerraformTarget> terraform_targets;
  std::optional<std::string> git_path;
  std::map<std::string, std::string> kms_profile_map;
  std::vector<std::string> terraform_managed_names;
  std::optional<LastDeploy> last_deploy;
  bool operator==(const ManagedFile&) const = default;
};

struct ToolPaths {
  std::optional<std::string> sops;
  std::optional<std::string> terraform;
  bool operator==(const ToolPaths&) const = default;
};

struct SecretsRegistry {
  std::uint32_t version = 0;
  std::vector<ManagedFile> files;
  ToolPaths tools;
  bool operator==(const SecretsRegistry&) const = default;
};

// Where a document to import or inspect comes from: "local" (path) or "s3" (profile, uri).
struct SourceRef {
  std::string kind;
  std::optional<std::string> path;
  std::optional<std::string> profile;
  std::optional<std::string> uri;
};

// The repository copy of a managed file against the object in S3.
struct RepoCopyStatus {
  std::string state;  // "notLinked", "error", "missing", "same", "differs"
  std::optional<std::string> path;
  std::optional<std::string> repo_sha256;
  std::optional<std::string> s3_sha256;
  std::optional<std::string> message;
};

}  // namespace calderix::secrets

CALDERIX_RECORD(calderix::secrets::DirectTarget, "DirectTarget", true, required("profile", &A::profile),
                required("region", &A::region));
CALDERIX_RECORD(calderix::secrets::TerraformTarget, "TerraformTarget", true, required("id", &A::id),
                required("label", &A::label), required("workingDir", &A::working_dir),
                defaulted("initArgs", &A::init_args), defaulted("planArgs", &A::plan_args),
                required("awsProfile", &A::aws_profile));
CALDERIX_RECORD(calderix::secrets::LastDeploy, "LastDeploy", true, required("mode", &A::mode), required("at", &A::at),
                required("target", &A::target), required("s3Etag", &A::s3_etag),
                optional("s3VersionId", &A::s3_version_id), required("created", &A::created),
                required("updated", &A::updated), required("unchanged", &A::unchanged),
                required("failed", &A::failed));
CALDERIX_RECORD(calderix::secrets::ManagedFile, "ManagedFile", true, required("id", &A::id),
                required("label", &A::label), required("s3Uri", &A::s3_uri), required("s3Profile", &A::s3_profile),
                required("deployMode", &A::deploy_mode), required("wrapperKey", &A::wrapper_key),
                defaulted("target", &A::target), defaulted("terraformTargets", &A::terraform_targets),
                defaulted("gitPath", &A::git_path), defaulted("kmsProfileMap", &A::kms_profile_map),
                defaulted("terraformManagedNames", &A::terraform_managed_names),
                defaulted("lastDeploy", &A::last_deploy));
CALDERIX_RECORD(calderix::secrets::ToolPaths, "ToolPaths", true, defaulted("sops", &A::sops),
                defaulted("terraform", &A::terraform));
CALDERIX_RECORD(calderix::secrets::SecretsRegistry, "SecretsRegistry", true, defaulted("version", &A::version),
                defaulted("files", &A::files), defaulted("tools", &A::tools));
CALDERIX_RECORD(calderix::secrets::SourceRef, "SourceRef", true, required("kind", &A::kind),
                defaulted("path", &A::path), defaulted("profile", &A::profile), defaulted("uri", &A::uri));
CALDERIX_RECORD(calderix::secrets::RepoCopyStatus, "RepoCopyStatus", false, required("state", &A::state),
                optional("path", &A::path), optional("repoSha256", &A::repo_sha256),
                optional("s3Sha256", &A::s3_sha256), optional("message", &A::message));
