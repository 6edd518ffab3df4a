/*
 * Judges the repository copy by comparing SHA-256 digests and reports each outcome as a state, and
 * refreshes the copy by an atomic replace. A write ends by running the same comparison, which
 * reads the file back from disk, so the status it returns describes what is stored there and not
 * just what was passed in.
 */
#include "secrets/repo_copy.hpp"

#include <cerrno>
#include <fstream>
#include <iterator>

#include "core/errors.hpp"
#include "core/files/atomic_file.hpp"
#include "core/text/hash.hpp"
#include "core/text/utf8.hpp"
#include "secrets/managed_file_checks.hpp"

namespace calderix::secrets {

RepoCopyStatus repository_copy_status(const ManagedFile& file, const std::optional<std::string_view>& s3_bytes) {
  RepoCopyStatus status;
  if (s3_bytes) status.s3_sha256 = sha256_hex(*s3_bytes);
  if (!file.git_path) {
    status.state = "notLinked";
    return status;
  }
  std::filesystem::path path;
  try {
    path = validate_repository_path(*file.git_path);
  } catch (const UserError& e) {
    // No canonical path exists when the check refuses it, so the configured text is shown as it
    // stands.
    status.state = "error";
    status.path = *file.git_path;
    status.message = e.what();
    return status;
  }
  status.path = repair_utf8(path.string());
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::error_code ec;
    // Only a clean "does not exist" counts as missing; if the existence test itself fails, the
    // state is "error".
    bool missing = !std::filesystem::exists(path, ec) && !ec;
    status.state = missing ? "missing" : "error";
    if (!missing) status.message = "Could not read the repository file.";
    return status;
  }
  std::string bytes(std::istreambuf_iterator<char>(in), {});
  if (in.bad()) {
    status.state = "error";
    status.message = "Could not read the repository file.";
    return status;
  }
  status.repo_sha256 = sha256_hex(bytes);
  // Without S3 bytes there is no digest to match, so a readable copy gives "differs".
  status.state = status.s3_sha256 && *status.s3_sha256 == *status.repo_sha256 ? "same" : "differs";
  return status;
}

RepoCopyStatus write_repository_copy(const ManagedFile& file, std::string_view bytes) {
  if (!file.git_path) return repository_copy_status(file, bytes);
  // Here a refused path throws, while repository_copy_status turns the same refusal into a state.
  auto path = validate_repository_path(*file.git_path);
  replace_file_atomically(path, bytes, ReplaceMode{0644, false});
  return repository_copy_status(file, bytes);
}

}  // namespace calderix::secrets
