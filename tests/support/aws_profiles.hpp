// A test's AWS setting: profile files written into a TempHome and none of the AWS variables of
// the process environment left to leak in. `use_aws_profiles` also points every service at one
// endpoint (the fake); `forget_aws_profiles` takes the endpoint back.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_home.hpp"

namespace calderix::testing {

// Writes ~/.aws/config and ~/.aws/credentials and unsets every AWS_* variable that would pick
// another profile, region, key, file or endpoint.
inline void write_aws_profiles(const TempHome& home, const std::string& config, const std::string& credentials) {
  const auto aws = home.home() / ".aws";
  std::filesystem::create_directories(aws);
  std::ofstream(aws / "config") << config;
  std::ofstream(aws / "credentials") << credentials;
  for (const char* v : {"AWS_PROFILE", "AWS_REGION", "AWS_DEFAULT_REGION", "AWS_ACCESS_KEY_ID", "AWS_SECRET_ACCESS_KEY",
                        "AWS_SESSION_TOKEN", "AWS_CONFIG_FILE", "AWS_SHARED_CREDENTIALS_FILE", "AWS_ENDPOINT_URL",
                        "AWS_DEFAULT_PROFILE", "AWS_CA_BUNDLE", "AWS_IGNORE_CONFIGURED_ENDPOINT_URLS"}) {
    ::unsetenv(v);
  }
}

inline void use_aws_profiles(const TempHome& home, const std::string& config, const std::string& credentials,
                             const std::string& endpoint) {
  write_aws_profiles(home, config, credentials);
  ::setenv("AWS_ENDPOINT_URL", endpoint.c_str(), 1);
}

inline void forget_aws_profiles() { ::unsetenv("AWS_ENDPOINT_URL"); }

// "[name]\naws_access_key_id = …\naws_secret_access_key = …\n"
inline std::string static_keys(const std::string& profile, const std::string& key_id, const std::string& secret) {
  return "[" + profile + "]\naws_access_key_id = " + key_id + "\naws_secret_access_key = " + secret + "\n";
}

}  // namespace calderix::testing
