// The SSO token cache file (~/.aws/sso/cache/*.json), which any program of the user may write.
#include "aws/credentials/sso_token.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace calderix;
  auto token = aws::parse_sso_token(fuzzing::bytes_of(data, size));
  if (token) {
    // What the refresh reads from it, and the write-back's text, must hold for any token read.
    (void)token->raw.dump(2);
    (void)token->registration_expires_at.has_value();
  }
  return 0;
}
