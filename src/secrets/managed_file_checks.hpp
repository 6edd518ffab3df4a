// The checks a managed file's settings pass before the workspace stores them, and the small
// checks they are built from. Each throws UserError with the one sentence for the user; some
// also put a field into its normal form (trimmed texts, canonical paths).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "secrets/secrets_records.hpp"

namespace calderix::secrets {

// The largest encrypted document read or written: 1 MiB.
inline constexpr std::size_t kMaxEncryptedBytes = 1u << 20;

// Checks the file's fields in a fixed order and normalises them in place; throws the sentence
// of the first rule that fails (the record may then be partly normalised).
void validate_managed_file(ManagedFile& file);

bool is_valid_short_id(std::string_view text);
bool is_valid_profile_chars(std::string_view name);  // 1-128 bytes of A-Z a-z 0-9 + - . / @ _
bool is_valid_secret_name(std::string_view name);    // 1-512 bytes of A-Z a-z 0-9 + - . / = @ _
bool is_account_digits(std::string_view text);       // exactly 12 ASCII digits

// "Choose a valid AWS profile." unless the name passes is_valid_profile_chars.
void validate_secrets_profile(std::string_view name);
// "Use an absolute path." / "Paths may not contain '..'.".
void check_absolute_path(std::string_view path);
// The canonical folder, or "Directory does not exist." / "Path is not a directory.".
std::string validate_working_directory(std::string_view path);
// The repository copy's path to use: canonical parent joined with a ".json" file name.
std::filesystem::path validate_repository_path(std::string_view path);

struct LocalFile {
  std::filesystem::path path;
  std::string bytes;
};
// The repository copy's bytes (at most 1 MiB).
LocalFile read_repository_copy(std::string_view path);

}  // namespace calderix::secrets
