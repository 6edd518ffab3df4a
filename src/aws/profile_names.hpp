// Where the AWS configuration and credentials files are, and the profile names they hold.
// The files are read through the profile set's cache (read again when they change), with its
// bound and its notes on broken lines.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "aws/config/environment.hpp"
#include "core/json/json_fwd.hpp"

namespace calderix::aws {

// The value of env_var when it is set (used unchanged, even when empty), else
// <home>/.aws/<file_name>. Throws UserError("Could not locate your home directory").
std::string aws_file_path(std::string_view env_var, std::string_view file_name,
                          const Environment& env = process_environment());

// The profile name one line declares, or an empty string when it declares none (sso-session
// and services sections declare none).
std::string parse_section_header(std::string_view line, bool is_config_file);

// The names of both files, sorted by bytes, each once. Throws UserError when a path cannot be built.
std::vector<std::string> read_aws_profile_names(const Environment& env = process_environment());

// The profile picker's answer: the names, the profile the environment chooses (AWS_DEFAULT_PROFILE,
// else AWS_PROFILE, when the files declare it), the files searched and what was wrong with them.
// `regions` holds, for each profile that has one, the region a call without a chosen region uses
// (AWS_REGION, else AWS_DEFAULT_REGION, else the profile's own), so that a page can name it.
struct AwsProfileList {
  std::vector<std::string> profiles;
  std::optional<std::string> default_profile;
  std::map<std::string, std::string> regions;
  std::vector<std::string> files;
  std::vector<std::string> notes;
};
AwsProfileList describe_aws_profiles(const Environment& env = process_environment());

// A JSON array of the profile names.
Json list_aws_profiles(const Environment& env = process_environment());

}  // namespace calderix::aws
