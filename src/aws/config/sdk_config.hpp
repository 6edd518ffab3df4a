// The configuration every AWS request is made with: profile, region, credentials, transport,
// retry and time settings. Built by the loaders in loaders.hpp; cheap to copy.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "aws/credentials/credentials_provider.hpp"
#include "aws/config/environment.hpp"
#include "aws/http/http_client.hpp"
#include "core/clock.hpp"
#include "core/runtime.hpp"

namespace calderix::aws {

// The standard retry mode.
struct RetryConfig {
  int max_attempts = 3;  // 1: no retries
  std::chrono::milliseconds initial_backoff{1000};
  std::chrono::milliseconds max_backoff{20000};
};

// Time as the client sees it, injectable so tests neither wait nor depend on the real clock.
struct ClientTimers {
  const Clock* clock = &system_clock();
  // Waits between attempts. Default: a timer on the calling coroutine's executor.
  std::function<Task<void>(std::chrono::milliseconds)> sleep;
  // Uniform in [0, 1): the jitter of the back-off.
  std::function<double()> jitter;
};

// Offset between our clock and AWS's, learnt from answers that say our clock is off.
// Shared by the configurations of one process; safe for concurrent use.
class ClockSkew {
 public:
  std::chrono::milliseconds get() const { return std::chrono::milliseconds(offset_ms_.load()); }
  void set(std::chrono::milliseconds offset) { offset_ms_.store(offset.count()); }

 private:
  std::atomic<std::int64_t> offset_ms_{0};
};
ClockSkew& process_clock_skew();

struct SdkConfig {
  std::string profile;  // empty: no profile (static credentials given directly)
  std::string region;
  // The region as the command gave it (empty: the profile's default). Requests carry it so a
  // refusal marks the report the pages asked for, whatever the region resolved to.
  std::optional<std::string> region_text;
  std::shared_ptr<CredentialsProvider> credentials;
  std::shared_ptr<HttpClient> http;
  std::shared_ptr<const Environment> env;  // AWS_ENDPOINT_URL*, for endpoint resolution
  std::string endpoint_url;                // the profile's endpoint_url setting, if any
  std::map<std::string, std::string> service_endpoints;  // per service id (lower case, "_"), from the profile's services section
  // The profile's ignore_configured_endpoint_urls; AWS_IGNORE_CONFIGURED_ENDPOINT_URLS, when set, wins.
  std::optional<bool> ignore_configured_endpoint_urls;
  // A PEM file of certificate authorities trusted besides the system's (AWS_CA_BUNDLE, else the
  // profile's ca_bundle), and the setting it came from for the sentences; empty: the system's only.
  std::string ca_bundle;
  std::string ca_bundle_setting;
  RetryConfig retry;
  ClientTimers timers;
  std::shared_ptr<ClockSkew> skew;
  bool s3_force_path_style = false;
};

// The process environment as a shared handle (never freed).
std::shared_ptr<const Environment> shared_process_environment();

}  // namespace calderix::aws
