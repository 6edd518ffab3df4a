// Where a service's requests go.
#pragma once

#include <string>

#include "aws/config/sdk_config.hpp"
#include "aws/services.hpp"

namespace calderix::aws {

struct Endpoint {
  std::string scheme = "https";
  std::string host;
  int port = 0;
  std::string base_path;  // "" or "/prefix" (without a trailing "/")
  bool overridden = false;  // came from AWS_ENDPOINT_URL* or the profile
  std::string signing_region;
};

// In order: AWS_ENDPOINT_URL_<SERVICE ID> (upper case, spaces as "_"), AWS_ENDPOINT_URL, the
// profile's services section, the profile's endpoint_url (an empty variable counts as unset),
// then the public endpoint {prefix}.{region}.amazonaws.com (".com.cn" in China regions; IAM's
// global host); a region that is not 1 to 32 of a-z, 0-9 and "-" (no "-" at either end) throws
// AwsError Construction. Every override is skipped when AWS_IGNORE_CONFIGURED_ENDPOINT_URLS is
// "true" (any case), or, with the variable unset, when the profile's
// ignore_configured_endpoint_urls is.
Endpoint resolve_endpoint(const SdkConfig& config, const ServiceInfo& service);

// Parses "http://127.0.0.1:4566/base"; throws AwsError Construction when it is not a URL.
Endpoint parse_endpoint_url(std::string_view url);

// "EC2" -> "EC2", "CloudWatch Logs" -> "CLOUDWATCH_LOGS"
std::string endpoint_env_suffix(std::string_view service_id);

}  // namespace calderix::aws
