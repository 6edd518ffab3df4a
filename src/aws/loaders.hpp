// Loading the configuration of a profile and region, and the service clients built on it.
// Every function throws UserError with the sentence for the page when a name is refused:
//   "Select an AWS profile first."  "The AWS profile name is not valid."
//   "Choose a valid AWS region."
//   "This AWS profile has no default region. Choose a region first."   (load_sdk_config)
//   "AWS profile has no default region. Choose a region first."        (load_profile_sdk_config)
// Loading itself never fails on credentials: those problems come with the first request.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "aws/client.hpp"
#include "aws/config/sdk_config.hpp"

namespace calderix::aws {

// The base every configuration starts from: the shared HTTP client (with its recording
// hooks), the process environment and real time. Tests swap any of them.
struct ConfigLoader {
  std::string profile;
  std::string region;               // empty: found by the region chain
  bool region_from_profile_only = false;  // ignore AWS_REGION / AWS_DEFAULT_REGION
  std::shared_ptr<const Environment> env;
  std::shared_ptr<HttpClient> http;
  ClientTimers timers;
  std::shared_ptr<ClockSkew> skew;
  RetryConfig retry;

  // Region chain: the loader's region, else AWS_REGION, AWS_DEFAULT_REGION (unless
  // region_from_profile_only), else the profile's region; possibly empty.
  Task<SdkConfig> load() const;
};

ConfigLoader new_config_loader();

struct LoadedConfig {
  SdkConfig config;
  std::string region;
};

Task<LoadedConfig> load_sdk_config(std::string profile, std::string region, ConfigLoader base = new_config_loader());
Task<LoadedConfig> load_profile_sdk_config(std::string profile, std::string region,
                                           ConfigLoader base = new_config_loader());

using ClientAndRegion = std::pair<ServiceClient, std::string>;
// On load_sdk_config:
Task<ClientAndRegion> ec2_client(std::string profile, std::string region, ConfigLoader base = new_config_loader());
Task<ClientAndRegion> elasticache_client(std::string profile, std::string region, ConfigLoader base = new_config_loader());
Task<ClientAndRegion> msk_client(std::string profile, std::string region, ConfigLoader base = new_config_loader());
// On load_profile_sdk_config, after trimming both texts:
Task<ClientAndRegion> ecs_client(std::string profile, std::string region, ConfigLoader base = new_config_loader());
Task<ClientAndRegion> sfn_client(std::string profile, std::string region, ConfigLoader base = new_config_loader());
// load_profile_sdk_config on the texts as received; one attempt per request.
Task<ClientAndRegion> sqs_client(std::string profile, std::string region, ConfigLoader base = new_config_loader());
// The profile as received, no checks; the region is whatever the chain finds (maybe none).
Task<ServiceClient> s3_client(std::string profile, ConfigLoader base = new_config_loader());
// Any service on load_sdk_config.
Task<ClientAndRegion> service_client(const ServiceInfo& service, std::string profile, std::string region,
                                     ConfigLoader base = new_config_loader());

// The S3, Lambda and CloudWatch Logs clients of one profile, built once per process.
struct ProfileClients {
  std::string region;  // the profile's region, or "us-east-1"
  std::shared_ptr<const ServiceClient> s3;
  std::shared_ptr<const ServiceClient> lambda;
  std::shared_ptr<const ServiceClient> logs;
};

class AwsProfileClientState {
 public:
  std::optional<ProfileClients> find(const std::string& profile) const;
  void insert(const std::string& profile, ProfileClients clients);

 private:
  mutable std::mutex mu_;
  std::map<std::string, ProfileClients> clients_;
};

// The cached entry of the profile (exact text), loading it on first use; the lock is not
// held while loading, so two first calls may both load and the later insert wins.
Task<ProfileClients> profile_clients(AwsProfileClientState& state, std::string profile,
                                     ConfigLoader base = new_config_loader());

}  // namespace calderix::aws
