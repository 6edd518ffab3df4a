// Where a request's credentials came from: the SSO portal, access keys written in a profile, the
// environment, a credential_process, or a source with no step of ours to mend it. A role's
// credentials come from where its chain of source profiles begins. Carried on the credentials
// and on a request's error, so that AWS refusing them is told with the step that mends that
// source (`aws sso login` only for SSO).
#pragma once

#include <string>

namespace calderix::aws {

enum class CredentialSource {
  NotTold,      // not known (credentials given directly, or an error made outside a request)
  Sso,          // the SSO portal, for the profile or at the start of its role chain
  AccessKeys,   // aws_access_key_id and aws_secret_access_key of a profile
  Environment,  // AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY (AWS_SESSION_TOKEN)
  Process,      // a profile's credential_process
  Other,        // web identity, container or instance metadata: nothing we can name to mend it
};

struct CredentialOrigin {
  CredentialSource source = CredentialSource::NotTold;
  // The profile whose keys, SSO settings or credential_process they are: the request's own, or
  // the source profile a role's chain begins with. Empty when not told.
  std::string profile;
  // The keys came with a session token (temporary keys, which expire).
  bool session_token = false;
};

// Whether signing in through SSO can mend AWS refusing credentials of this origin: for SSO, and
// where nothing else is known (the sign-in sentence every feature gave before the origin was told).
inline bool sign_in_mends(const CredentialOrigin& origin) {
  return origin.source == CredentialSource::NotTold || origin.source == CredentialSource::Sso;
}

}  // namespace calderix::aws
