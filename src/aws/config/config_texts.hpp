// The sentences about the AWS configuration files and settings.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace calderix::aws::config_texts {

std::string file_too_large(std::string_view file, std::size_t max_bytes);
std::string file_unreadable(std::string_view file, std::string_view reason);
std::string line_not_utf8(std::string_view file, std::size_t line);
std::string header_unclosed(std::string_view file, std::size_t line);
std::string header_trailing_text(std::string_view file, std::size_t line);
std::string more_problems(std::string_view file, std::size_t more);
std::string default_profile_missing(std::string_view variable, std::string_view profile);
// AWS_ACCESS_KEY_ID set beside the files: "default" stands for those keys when the files declare
// no "default"; otherwise they are not used, and the picker says so.
extern const char kEnvironmentKeysAsDefault[];
extern const char kEnvironmentKeysNotUsed[];
std::string ca_bundle_unreadable(std::string_view setting, std::string_view file, std::string_view reason);
std::string ca_bundle_without_pem(std::string_view setting, std::string_view file);

}  // namespace calderix::aws::config_texts
