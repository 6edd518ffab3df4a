// The AWS configuration and credentials files, parsed into profiles, sso-session and
// services sections. Re-read when either file's modification time or size changes.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "aws/config/environment.hpp"

namespace calderix::aws {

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

  const ProfileSection* profile(std::string_view name) const;
  const ProfileSection* sso_session(std::string_view name) const;
};

// Parses both texts. Credentials-file values win over configuration-file values of the same
// profile. In the configuration file "[profile x]" names profile x and "[default]" the
// default profile; a bare "[x]" is used only when no "[profile x]" exists.
ProfileSet parse_profile_files(std::string_view config_text, std::string_view credentials_text);

// The files named by AWS_CONFIG_FILE / AWS_SHARED_CREDENTIALS_FILE or under ~/.aws,
// read again only when they changed. Missing files read as empty.
std::shared_ptr<const ProfileSet> load_profile_set(const Environment& env);

}  // namespace calderix::aws
