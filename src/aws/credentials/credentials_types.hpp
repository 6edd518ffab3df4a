// AWS credentials as the signer uses them.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "aws/credentials/credential_origin.hpp"

namespace calderix::aws {

struct Credentials {
  std::string access_key_id;
  std::string secret_access_key;
  std::string session_token;  // empty for long-term keys
  std::optional<std::chrono::system_clock::time_point> expiration;
  std::string source;  // where they came from ("static", "sso", "assume-role" ...), for messages
  CredentialOrigin origin;  // where they came from, for the sentence of AWS refusing them
};

}  // namespace calderix::aws
