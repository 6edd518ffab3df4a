// The ElastiCache IAM authentication token: the presigned URL (without its scheme) of a
// "connect" request to the cache, signed for the service elasticache and valid for 900 s.
// A fresh one is made for every connection; tokens are never stored.
#pragma once

#include <chrono>
#include <string>

#include "aws/credentials/credentials_types.hpp"

namespace calderix::valkey {

// The token, or CacheError (request) "Could not sign the ElastiCache IAM authentication request.".
std::string iam_auth_token(const std::string& cache_name, const std::string& user_id, bool serverless,
                           const std::string& region, const aws::Credentials& credentials,
                           std::chrono::system_clock::time_point now);

}  // namespace calderix::valkey
