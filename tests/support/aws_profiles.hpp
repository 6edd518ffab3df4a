// Gives a test's back end its own AWS configuration: config and credentials files in the
// temporary home, no AWS settings from the environment, and every service pointed at one
// endpoint (the fake). `forget_aws_profiles` takes the endpoint back.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_home.hpp"

namespace calderix::testing {

inline void use_aws_profiles(const TempHome& home, const std::string& config, const std::string& credentials,
                             const std::string& endpoint) {
  const auto aws = home.home() / ".aws";
  std::filesystem::create_directories(aws);
  std::ofstream(aws / "config") << config;
  std::ofstream(aws / "credentials") << credentials;
  for (const char* v : {"AWS_PROFILE", "AWS_REGION", "AWS_DEFAULT_REGION", "AWS_ACCESS_KEY_ID", "AWS_SECRET_ACCESS_KEY",
                        "AWS_SESSION_TOKEN", "AWS_CONFIG_FILE", "AWS_SHARED_CREDENTIALS_FILE"}) {
    ::unsetenv(v);
  }
  ::setenv("AWS_ENDPOINT_URL", endpoint.c_str(), 1);
}

inline void forget_aws_profiles() { ::unsetenv("AWS_ENDPOINT_URL"); }

}  // namespace calderix::testing
