// The AWS configuration and credentials files, parsed into profiles, sso-session and
// services sections. Re-read when either file's modification time or size changes.
//
// Each file is read with a bound (max_profile_file_bytes): a larger file, or a device that
// never ends, is not read at all and says so. A line that is not UTF-8, or a section header
// without its closing "]", is skipped with a sentence naming the file and the line (the keys
// under a broken header belong to no section); the rest of the file is still read.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "aws/config/environment.hpp"

namespace calderix::aws {

inline constexpr std::size_t max_profile_file_bytes = std::size_t{4} << 20;

struct ProfileSection {
  std::map<std::string, std::string, std::less<>> values;
  // Indented sub-properties under a key with an empty value ("s3 =\n  addressing_style = path").
  std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>> nested;

  std::optional<std::string> get(std::string_view key) const;
  bool has(std::string_view key) const { return get(key).has_value(); }
};

struct ProfileSet {
  std::map<std::string, ProfileSection, std::less<>> profiles;
  std::map<std::string, ProfileSection, std::less<>> sso_sessions;
  std::map<std::string, ProfileSection, std::less<>> services;
  std::uint64_t generation = 0;  // changes whenever the files are read again
  // The configuration file and the credentials file, as searched (empty when no path could be made).
  std::vector<std::string> files;
  // What was wrong with the files, one sentence each, in file and line order.
  std::vector<std::string> notes;

  const ProfileSection* profile(std::string_view name) const;
  const ProfileSection* sso_session(std::string_view name) const;
};

// The names the two files are called by in the sentences of notes.
struct ProfileFileNames {
  std::string config = "the AWS config file";
  std::string credentials = "the AWS credentials file";
};

// Parses both texts. Credentials-file values win over configuration-file values of the same
// profile. In the configuration file "[profile x]" names profile x and "[default]" the
// default profile; a bare "[x]" is used only when no "[profile x]" exists. Sections named
// "sso-session x" or "services x" are never profiles, in either file.
ProfileSet parse_profile_files(std::string_view config_text, std::string_view credentials_text,
                               const ProfileFileNames& names = {});

// What one section header declares.
enum class SectionKind { Profile, BareProfile, SsoSession, Services, Ignored };
struct SectionHeader {
  SectionKind kind = SectionKind::Ignored;
  std::string name;
};
// The header a trimmed line "[...]" declares in either file.
SectionHeader classify_section_header(std::string_view trimmed_line, bool config_file);

// One file's text, read with the bound. A missing file reads as empty without a note.
struct ProfileFileText {
  std::string text;
  std::optional<std::string> note;  // the file was too large or could not be read
};
ProfileFileText read_profile_file(const std::string& path, std::size_t max_bytes = max_profile_file_bytes);

// The files named by AWS_CONFIG_FILE / AWS_SHARED_CREDENTIALS_FILE or under ~/.aws,
// read again only when they changed; the notes of each new reading go to the application log.
// Missing files read as empty.
std::shared_ptr<const ProfileSet> load_profile_set(const Environment& env);

}  // namespace calderix::aws
