// The credential chain of a named profile.
//
// A named profile is used as it is written, and keys in the environment
// (AWS_ACCESS_KEY_ID ...) are not consulted for it: a console that works with many profiles
// must never act with a terminal's keys by accident. The one exception: "default" when no
// file defines it, which then means the environment's keys, as for the command-line tool.
//
// In a profile, in this order: role_arn with source_profile or credential_source (STS
// AssumeRole; chains of roles are followed and cycles refused), role_arn with
// web_identity_token_file (AssumeRoleWithWebIdentity), SSO (sso_session, or the legacy
// sso_start_url form; token cache with OIDC refresh written back), credential_process,
// static keys. Credentials are cached until 5 minutes before they expire and re-resolved
// when the files change.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "aws/aws_error.hpp"
#include "aws/credentials/credentials_provider.hpp"
#include "aws/config/sdk_config.hpp"

namespace calderix::aws {

struct ChainContext {
  std::shared_ptr<const Environment> env;
  std::shared_ptr<HttpClient> http;
  ClientTimers timers;
  std::shared_ptr<ClockSkew> skew;
  std::chrono::seconds refresh_window{300};
  std::chrono::milliseconds process_timeout{60000};
  // The CA bundle of the profile's requests, for the requests credentials take (STS, SSO).
  std::string ca_bundle;
  std::string ca_bundle_setting;
};

// The failure of a profile that is in neither AWS file (kind Credentials): the profile and the
// files searched named, or, for "default" with no files at all, that nothing is configured.
AwsError missing_profile_error(const std::string& name, const Environment& env);

// A new provider for the profile (its own cache).
std::shared_ptr<CredentialsProvider> profile_credentials(std::string profile, ChainContext context);

// The process-wide provider of the profile for this environment: one per (environment,
// profile), so every configuration of one profile shares its cached credentials.
std::shared_ptr<CredentialsProvider> shared_profile_credentials(const std::string& profile, const ChainContext& context);

}  // namespace calderix::aws
