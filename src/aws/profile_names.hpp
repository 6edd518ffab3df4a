// Where the AWS configuration and credentials files are, and the profile names they hold.
// Nothing here is cached: every call reads both files afresh.
#pragma once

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

// The profile names declared by the section headers of one file, in file order, duplicates
// kept. A missing, unreadable or non-UTF-8 file gives an empty list.
std::vector<std::string> read_profile_sections(const std::string& path, bool is_config_file);

// The profile name one line declares, or an empty string when it declares none.
std::string parse_section_header(std::string_view line, bool is_config_file);

// The names of both files, sorted by bytes, each once. Throws UserError when a path cannot be built.
std::vector<std::string> read_aws_profile_names(const Environment& env = process_environment());

// Command list_aws_profiles: a JSON array of the profile names.
Json list_aws_profiles(const Environment& env = process_environment());

}  // namespace calderix::aws
