/*
 * Provides the process-wide clock offset, a shared handle to the process environment, and two
 * credentials providers that answer from memory without any request.
 */
#include "aws/config/sdk_config.hpp"

#include "aws/aws_error.hpp"

namespace calderix::aws {

ClockSkew& process_clock_skew() {
  static ClockSkew skew;
  return skew;
}

std::shared_ptr<const Environment> shared_process_environment() {
  // The environment is a function-local static, so the deleter does nothing; the default one would
  // call delete on an object that new never made.
  return std::shared_ptr<const Environment>(&process_environment(), [](const Environment*) {});
}

namespace {
class StaticProvider final : public CredentialsProvider {
 public:
  explicit StaticProvider(Credentials c) : creds_(std::move(c)) {}
  // Returns a copy, so the provider can be asked repeatedly.
  Task<Credentials> credentials() override { co_return creds_; }

 private:
  Credentials creds_;
};

class AnonymousProvider final : public CredentialsProvider {
 public:
  Task<Credentials> credentials() override { co_return Credentials{}; }
};
}  // namespace

std::shared_ptr<CredentialsProvider> static_credentials(Credentials credentials) {
  return std::make_shared<StaticProvider>(std::move(credentials));
}

std::shared_ptr<CredentialsProvider> anonymous_credentials() { return std::make_shared<AnonymousProvider>(); }

}  // namespace calderix::aws
