// Where a configuration gets its credentials from.
#pragma once

#include <memory>

#include "aws/credentials/credentials_types.hpp"
#include "core/runtime.hpp"

namespace calderix::aws {

class CredentialsProvider {
 public:
  virtual ~CredentialsProvider() = default;
  // Current credentials; throws AwsError kind Credentials when there are none.
  virtual Task<Credentials> credentials() = 0;
  // Forget cached credentials (after AWS refused them as expired).
  virtual void invalidate() {}
};

// Fixed keys.
std::shared_ptr<CredentialsProvider> static_credentials(Credentials credentials);
// No credentials: requests go unsigned (SSO portal, OIDC, web identity).
std::shared_ptr<CredentialsProvider> anonymous_credentials();

}  // namespace calderix::aws
