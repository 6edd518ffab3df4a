/*
 * Builds an ElastiCache IAM token by presigning a request that is not sent here, then writing its
 * host and query out as text.
 */
#include "valkey/iam_token.hpp"

#include "aws/http/sigv4.hpp"
#include "core/text/ascii.hpp"
#include "core/text/percent.hpp"
#include "valkey/cache_error.hpp"
#include "valkey/valkey_texts.hpp"

namespace calderix::valkey {

std::string iam_auth_token(const std::string& cache_name, const std::string& user_id, bool serverless,
                           const std::string& region, const aws::Credentials& credentials,
                           std::chrono::system_clock::time_point now) {
  try {
    aws::HttpRequest request;
    // The lower-cased name serves as both the signed host header and the start of the token, so
    // the two agree.
    request.host = ascii_lower(cache_name);
    request.path = "/";
    request.query.emplace_back("Action", "connect");
    request.query.emplace_back("User", user_id);
    // Everything in the query must be added before the signing below, since the signature covers
    // it.
    if (serverless) request.query.emplace_back("ResourceType", "ServerlessCache");
    request.headers.emplace_back("host", request.host);
    aws::SigningParams params;
    params.service = "elasticache";
    params.region = region;
    params.time = now;
    aws::presign_request(request, credentials, params, std::chrono::seconds(900));
    std::string token = request.host + "/?";
    bool first = true;
    // The query is read only after signing, when it also holds the signature's own parameters.
    for (const auto& [name, value] : request.query) {
      if (!first) token += '&';
      first = false;
      token += percent_encode(name);
      token += '=';
      token += percent_encode(value);
    }
    return token;
  } catch (const std::exception&) {
    throw request_error(texts::kSigningFailed);
  }
}

}  // namespace calderix::valkey
