// AWS Signature Version 4: signing requests in headers and presigning URLs.
#pragma once

#include <chrono>
#include <string>

#include "aws/credentials/credentials_types.hpp"
#include "aws/http/http_types.hpp"

namespace calderix::aws {

inline constexpr std::string_view kUnsignedPayload = "UNSIGNED-PAYLOAD";
inline constexpr std::string_view kEmptySha256 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

struct SigningParams {
  std::string service;  // signing name: "ec2", "s3", "execute-api" ...
  std::string region;
  std::chrono::system_clock::time_point time;
  // S3 rules: the path is used as sent (encoded once, not normalised) and the payload hash
  // travels in x-amz-content-sha256.
  bool s3 = false;
  // Hash of the body to sign with; empty: computed from the body (UNSIGNED-PAYLOAD for a
  // streamed body without a hash).
  std::string payload_hash;
};

// The pieces of one signature, for tests and for callers that need them.
struct SigningResult {
  std::string canonical_request;
  std::string string_to_sign;
  std::string signature;
  std::string signed_headers;
};

// Signs in place: sets x-amz-date, x-amz-security-token (session credentials),
// x-amz-content-sha256 (S3) and authorization. The host header is added when missing.
SigningResult sign_request(HttpRequest& request, const Credentials& credentials, const SigningParams& params);

// Adds X-Amz-Algorithm, -Credential, -Date, -Expires, -Security-Token, -SignedHeaders and
// -Signature to the query. x-amz-* headers move into the query. For S3 the payload hash is
// UNSIGNED-PAYLOAD unless params say otherwise.
SigningResult presign_request(HttpRequest& request, const Credentials& credentials, const SigningParams& params,
                              std::chrono::seconds expires);

// The canonical URI path: S3 uses the path as sent; every other service normalises it
// (dropping empty and "." segments, resolving "..") and encodes it once more.
std::string canonical_path(std::string_view path, bool s3);

}  // namespace calderix::aws
