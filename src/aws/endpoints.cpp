/*
 * Decides the host, port, path and signing region for a service's requests from the configuration
 * and the environment. A configured URL is looked for first and parsed into its parts; only when
 * none applies is the public AWS host built from the region. Both routes fill the same Endpoint,
 * whose overridden flag tells which one was taken.
 */
#include "aws/endpoints.hpp"

#include "aws/aws_error.hpp"
#include "aws/names.hpp"
#include "core/text/ascii.hpp"

namespace calderix::aws {

// Only ASCII letters change case, whatever the locale; digits and other characters pass through as
// they are.
std::string endpoint_env_suffix(std::string_view service_id) {
  std::string out;
  for (char c : service_id) {
    if (c == ' ' || c == '-') out.push_back('_');
    else if (c >= 'a' && c <= 'z') out.push_back(static_cast<char>(c - 'a' + 'A'));
    else out.push_back(c);
  }
  return out;
}

Endpoint parse_endpoint_url(std::string_view url) {
  Endpoint ep;
  ep.overridden = true;
  auto sep = url.find("://");
  if (sep == std::string_view::npos) throw AwsError(AwsErrorKind::Construction, "invalid endpoint URL: " + std::string(url));
  ep.scheme = ascii_lower(url.substr(0, sep));
  if (ep.scheme != "http" && ep.scheme != "https") {
    throw AwsError(AwsErrorKind::Construction, "invalid endpoint URL: " + std::string(url));
  }
  std::string_view rest = url.substr(sep + 3);
  auto slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  if (slash != std::string_view::npos) {
    // Trailing slashes go, so "/base/" becomes "/base" and a bare "/" becomes the empty path.
    std::string_view path = rest.substr(slash);
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    ep.base_path = std::string(path);
  }
  if (!authority.empty() && authority.front() == '[') {
    // An IPv6 host keeps its brackets, and its inner colons are not taken for the port's. Without
    // a "]", close is npos and close + 1 wraps to 0, so the host comes out empty and the check at
    // the end throws.
    auto close = authority.find(']');
    ep.host = std::string(authority.substr(0, close + 1));
    if (close + 1 < authority.size() && authority[close + 1] == ':') ep.port = std::atoi(std::string(authority.substr(close + 2)).c_str());
  } else {
    auto colon = authority.rfind(':');
    ep.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) ep.port = std::atoi(std::string(authority.substr(colon + 1)).c_str());
  }
  if (ep.host.empty()) throw AwsError(AwsErrorKind::Construction, "invalid endpoint URL: " + std::string(url));
  return ep;
}

namespace {
bool ignores_configured_endpoints(const SdkConfig& config, const Environment& env) {
  // Set at all, the variable decides, even when empty ("" reads as false).
  if (auto v = env.get("AWS_IGNORE_CONFIGURED_ENDPOINT_URLS")) return ascii_lower(*v) == "true";
  return config.ignore_configured_endpoint_urls.value_or(false);
}
}  // namespace

Endpoint resolve_endpoint(const SdkConfig& config, const ServiceInfo& service) {
  const Environment& env = config.env ? *config.env : process_environment();
  std::string region = config.region;
  Endpoint ep;
  if (!ignores_configured_endpoints(config, env)) {
    // For "CloudWatch Logs" the suffix is CLOUDWATCH_LOGS and the key in the profile's services
    // section cloudwatch_logs.
    std::string suffix = endpoint_env_suffix(service.id);
    std::string service_key = ascii_lower(suffix);
    // The first source with a value wins; if its URL is malformed the parser throws, and the next
    // source is not tried.
    if (auto v = env.non_empty("AWS_ENDPOINT_URL_" + suffix)) {
      ep = parse_endpoint_url(*v);
    } else if (auto g = env.non_empty("AWS_ENDPOINT_URL")) {
      ep = parse_endpoint_url(*g);
    } else if (auto it = config.service_endpoints.find(service_key);
               it != config.service_endpoints.end() && !it->second.empty()) {
      ep = parse_endpoint_url(it->second);
    } else if (!config.endpoint_url.empty()) {
      ep = parse_endpoint_url(config.endpoint_url);
    }
  }
  // The flag is set by parse_endpoint_url alone, so it is true exactly when one of the branches
  // above was taken.
  if (ep.overridden) {
    ep.signing_region = service.global_host.empty() ? region : "us-east-1";
    return ep;
  }
  bool china = region.rfind("cn-", 0) == 0;
  std::string suffix = china ? "amazonaws.com.cn" : "amazonaws.com";
  // A China region passes over the global host: the service then gets a regional host under
  // amazonaws.com.cn and signs for that region.
  if (!service.global_host.empty() && !china) {
    ep.host = std::string(service.global_host);
    ep.signing_region = "us-east-1";
  } else {
    // A service with a global host gets here only for a China region, so elsewhere it works with
    // no region set.
    if (region.empty()) throw AwsError(AwsErrorKind::Construction, "no region is set for " + std::string(service.id));
    // The region becomes part of the host: "x.example/" would send signed requests elsewhere.
    if (!is_valid_region_name(region)) {
      throw AwsError(AwsErrorKind::Construction, "the region is not a valid host label for " + std::string(service.id));
    }
    ep.host = std::string(service.endpoint_prefix) + "." + region + "." + suffix;
    ep.signing_region = region;
  }
  return ep;
}

}  // namespace calderix::aws
