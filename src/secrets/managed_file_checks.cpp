/*
 * Checks the settings of a managed file and the paths they name, throwing a UserError with a
 * message for the user at the first rule broken. validate_managed_file is the entry point for a
 * whole record and calls the smaller checks, some of which are also used alone by other code.
 * Several checks rewrite what they accept, trimming text and resolving directories, so the record
 * to keep is the one that comes out. Path checks look at the file system as it is at that moment,
 * so their result can become outdated.
 */
#include "secrets/managed_file_checks.hpp"

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <set>
#include <system_error>

#include "aws/names.hpp"
#include "core/errors.hpp"
#include "core/text/utf8.hpp"
#include "core/text/white_space.hpp"
#include "records/s3_uri.hpp"
#include "secrets/terraform_args.hpp"

namespace calderix::secrets {
namespace fs = std::filesystem;
namespace {

// Spelled out as ranges so the answer does not depend on the locale and bytes above 127 are
// refused.
bool ascii_alnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

bool all_of_class(std::string_view text, std::size_t max, std::string_view extra) {
  if (text.empty() || text.size() > max) return false;
  for (char c : text)
    if (!ascii_alnum(c) && extra.find(c) == std::string_view::npos) return false;
  return true;
}

bool ends_with(std::string_view text, std::string_view tail) {
  // The length test must come first: for "a" and ".json" the subtraction would wrap around and
  // substr would throw.
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

void validate_wrapper_key(std::string_view key) {
  // sops stores its own metadata under a top-level "sops" member, so that name cannot also hold
  // the secrets. The length limit counts bytes.
  if (key.empty() || key.size() > 128 || key.front() == '_' || key.substr(0, 2) == "//" || key == "sops")
    throw UserError("Choose a wrapper key such as stage_secrets (not 'sops', not starting with _ or //).");
}

// Rewrites label and working_dir in place as it goes. When a later target fails, the earlier ones
// have already been changed, so a caller should discard the list after a throw.
void validate_terraform_targets(std::vector<TerraformTarget>& targets) {
  if (targets.empty()) throw UserError("Add at least one Terraform stack target.");
  std::set<std::string> seen;
  for (auto& target : targets) {
    // insert reports false for an id already seen: with "a", "b", "a" the third one fails. A
    // malformed id gets the same message and is not inserted.
    if (!is_valid_short_id(target.id) || !seen.insert(target.id).second)
      throw UserError("Terraform target IDs must be unique.");
    target.label = std::string(trim_whitespace(target.label));
    if (target.label.empty()) throw UserError("Give each Terraform target a label.");
    target.working_dir = validate_working_directory(target.working_dir);
    validate_terraform_args(target.init_args, TerraformArgsKind::Init);
    validate_terraform_args(target.plan_args, TerraformArgsKind::Plan);
    validate_secrets_profile(target.aws_profile);
  }
}

}  // namespace

bool is_valid_short_id(std::string_view text) { return all_of_class(text, 64, "-_"); }
bool is_valid_profile_chars(std::string_view name) { return all_of_class(name, 128, "+-./@_"); }
bool is_valid_secret_name(std::string_view name) { return all_of_class(name, 512, "+-./=@_"); }
// Compared as text and not as a number, so an account with leading zeros such as 001234567890
// keeps all twelve digits.
bool is_account_digits(std::string_view text) {
  if (text.size() != 12) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Looks at the spelling alone; whether such a profile is configured is not tested here.
void validate_secrets_profile(std::string_view name) {
  if (!is_valid_profile_chars(name)) throw UserError("Choose a valid AWS profile.");
}

void check_absolute_path(std::string_view path) {
  fs::path p{std::string(path)};
  if (!p.is_absolute()) throw UserError("Use an absolute path.");
  // Compares whole components, so /a/..b passes and /a/../b does not. It has to run before
  // canonical, which would resolve the '..' away.
  for (const auto& part : p)
    if (part == "..") throw UserError("Paths may not contain '..'.");
}

std::string validate_working_directory(std::string_view path) {
  std::string_view trimmed = trim_whitespace(path);
  check_absolute_path(trimmed);
  std::error_code ec;
  // canonical resolves symlinks and fails for a missing path; the error_code form turns that into
  // the message below instead of a filesystem exception.
  fs::path resolved = fs::canonical(fs::path(std::string(trimmed)), ec);
  if (ec) throw UserError("Directory does not exist.");
  if (!fs::is_directory(resolved, ec)) throw UserError("Path is not a directory.");
  return repair_utf8(resolved.string());
}

// The file itself may be absent, so only its parent is resolved and the name is added back: if
// /link points to /srv/repo, /link/app.json becomes /srv/repo/app.json.
fs::path validate_repository_path(std::string_view path) {
  std::string_view trimmed = trim_whitespace(path);
  check_absolute_path(trimmed);
  fs::path p{std::string(trimmed)};
  std::string name = p.filename().string();
  // A path with a trailing slash, such as /srv/repo/, has an empty filename and is refused here.
  if (name.empty() || !is_valid_utf8(name)) throw UserError("Choose a file, not a directory.");
  if (!ends_with(name, ".json")) throw UserError("The repository copy must be a .json file.");
  if (!p.has_parent_path() || p.parent_path() == p) throw UserError("Choose a file inside a directory.");
  std::error_code ec;
  fs::path parent = fs::canonical(p.parent_path(), ec);
  if (ec) throw UserError("The file's directory does not exist.");
  if (!fs::is_directory(parent, ec)) throw UserError("The file's parent is not a directory.");
  fs::path candidate = parent / name;
  struct stat st {};
  // lstat does not follow a link in the last position, so a symlink is refused along with
  // directories and devices. A failing lstat is accepted, which lets a copy that does not exist
  // yet be named.
  if (::lstat(candidate.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    throw UserError("The repository path exists but is not a regular file.");
  return candidate;
}

LocalFile read_repository_copy(std::string_view path) {
  LocalFile file{validate_repository_path(path), {}};
  struct stat st {};
  if (::stat(file.path.c_str(), &st) != 0) throw UserError("File does not exist.");
  // Tested before reading so that an oversized file is not loaded into memory first.
  if (static_cast<std::size_t>(st.st_size) > kMaxEncryptedBytes)
    throw UserError("The encrypted file is larger than 1 MiB.");
  std::ifstream in(file.path, std::ios::binary);
  if (!in) throw UserError("Could not read the file.");
  file.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) throw UserError("Could not read the file.");
  // The file may have grown between the look and the read.
  if (file.bytes.size() > kMaxEncryptedBytes) throw UserError("The encrypted file is larger than 1 MiB.");
  return file;
}

void validate_managed_file(ManagedFile& file) {
  if (!is_valid_short_id(file.id)) throw UserError("Invalid file ID.");
  file.label = std::string(trim_whitespace(file.label));
  // The literal in the message is split after \x93 because a hex escape takes every hex digit that
  // follows, and would swallow the 8 and 0 of "80".
  if (file.label.empty() || count_chars(file.label) > 80)
    throw UserError("Give the file a label of 1\xE2\x80\x93" "80 characters.");
  S3Location location = parse_s3_object_uri(file.s3_uri);
  if (!ends_with(location.key, ".json")) throw UserError("The encrypted file must be a .json object.");
  file.s3_uri = std::string(trim_whitespace(file.s3_uri));
  validate_secrets_profile(file.s3_profile);
  validate_wrapper_key(file.wrapper_key);
  for (const auto& [account, profile] : file.kms_profile_map)
    if (!is_account_digits(account) || !is_valid_profile_chars(profile))
      throw UserError("KMS profile mappings need a 12-digit account and a valid profile.");
  // A blank path means no linked file and is cleared. This must come before the mode checks, so
  // that terraform mode with a path of spaces is refused for lacking a repository file.
  if (file.git_path) {
    if (trim_whitespace(*file.git_path).empty()) file.git_path.reset();
    else file.git_path = repair_utf8(validate_repository_path(*file.git_path).string());
  }
  for (const auto& name : file.terraform_managed_names)
    if (!is_valid_secret_name(name)) throw UserError("Terraform-managed names must be valid secret names.");
  // Only the settings of the chosen mode are checked and normalised; those of the other mode stay
  // in the record as they were.
  if (file.deploy_mode == "direct") {
    if (!file.target) throw UserError("Direct mode needs a target profile and region.");
    validate_secrets_profile(file.target->profile);
    file.target->region = std::string(trim_whitespace(file.target->region));
    if (!aws::is_valid_region_name(file.target->region)) throw UserError("Choose a valid target region.");
  } else if (file.deploy_mode == "terraform") {
    if (!file.git_path)
      throw UserError("Terraform mode needs a linked repository file; Terraform's sops_file reads it from disk.");
    validate_terraform_targets(file.terraform_targets);
  } else {
    throw UserError("Deploy mode must be direct or terraform.");
  }
}

}  // namespace calderix::secrets
