/*
 * Resolves a profile, the environment and the caller's choices into one SdkConfig, and builds
 * service clients from it. Everything goes through ConfigLoader::load, which may leave the region
 * empty; the functions above it decide whether that is an error, gets a default or is passed on.
 * The S3, Lambda and Logs clients of a profile are also kept in a shared state behind a mutex, so
 * later calls skip the loading.
 */
#include "aws/loaders.hpp"

#include "core/text/white_space.hpp"
#include "aws/names.hpp"
#include "aws/credentials/profile_credentials.hpp"
#include "aws/config/profile_file.hpp"
#include "core/errors.hpp"
#include "core/text/ascii.hpp"

namespace calderix::aws {

ConfigLoader new_config_loader() {
  ConfigLoader loader;
  loader.env = shared_process_environment();
  loader.http = default_http_client();
  return loader;
}

Task<SdkConfig> ConfigLoader::load() const {
  SdkConfig config;
  config.profile = profile;
  config.env = env ? env : shared_process_environment();
  config.http = http ? http : default_http_client();
  config.timers = timers;
  config.skew = skew;
  config.retry = retry;

  auto files = load_profile_set(*config.env);
  const ProfileSection* section = files->profile(profile);
  // A profile in neither file is named before anything else (its region, its endpoint) is read:
  // the region's sentence would hide it. "default" without a section may still sign with the
  // environment's keys.
  const bool environment_keys =
      config.env->non_empty("AWS_ACCESS_KEY_ID").has_value() && config.env->non_empty("AWS_SECRET_ACCESS_KEY").has_value();
  // The exception for "default" needs both key variables; with only one of them set, the missing
  // profile is still reported. Past this point section may be null, also for an empty profile
  // name.
  if (!profile.empty() && !section && !(profile == "default" && environment_keys)) {
    throw UserError(missing_profile_error(profile, *config.env).message());
  }
  std::string resolved = region;
  // The first non-empty source wins: the caller's region, AWS_REGION, AWS_DEFAULT_REGION, then the
  // profile's region.
  if (resolved.empty() && !region_from_profile_only) {
    resolved = config.env->non_empty("AWS_REGION").value_or(config.env->non_empty("AWS_DEFAULT_REGION").value_or(""));
  }
  if (resolved.empty() && section) resolved = section->get("region").value_or("");
  config.region = resolved;
  // Keeps what the caller asked for, possibly empty, beside the resolved region.
  config.region_text = region;

  // The environment's bundle wins over the profile's, and the name of the setting it came from is
  // stored with it.
  if (auto bundle = config.env->non_empty("AWS_CA_BUNDLE")) {
    config.ca_bundle = *bundle;
    config.ca_bundle_setting = "AWS_CA_BUNDLE";
  } else if (auto profile_bundle = section ? section->get("ca_bundle") : std::nullopt;
             profile_bundle && !profile_bundle->empty()) {
    config.ca_bundle = *profile_bundle;
    config.ca_bundle_setting = "ca_bundle";
  }
  if (section) {
    config.endpoint_url = section->get("endpoint_url").value_or("");
    if (auto ignore = section->get("ignore_configured_endpoint_urls")) {
      config.ignore_configured_endpoint_urls = ascii_lower(*ignore) == "true";
    }
    if (auto services = section->get("services")) {
      // A services name without a matching section adds no endpoints and raises no error.
      if (auto it = files->services.find(*services); it != files->services.end()) {
        for (const auto& [service_key, props] : it->second.nested) {
          if (auto url = props.find("endpoint_url"); url != props.end()) config.service_endpoints[service_key] = url->second;
        }
      }
    }
    if (auto s3 = section->nested.find("s3"); s3 != section->nested.end()) {
      auto style = s3->second.find("addressing_style");
      config.s3_force_path_style = style != s3->second.end() && style->second == "path";
    }
    if (auto attempts = section->get("max_attempts")) {
      try {
        // "0" becomes 1, so at least one attempt remains. Text that is no number throws in stoi,
        // and the loader's own retry setting then stays.
        config.retry.max_attempts = std::max(1, std::stoi(*attempts));
      } catch (const std::exception&) {
      }
    }
  }
  // Built last because the credentials chain needs the resolved environment, HTTP client and CA
  // bundle, not the loader's raw fields.
  ChainContext chain{config.env, config.http, timers, skew};
  chain.ca_bundle = config.ca_bundle;
  chain.ca_bundle_setting = config.ca_bundle_setting;
  config.credentials = shared_profile_credentials(profile, chain);
  co_return config;
}

Task<LoadedConfig> load_sdk_config(std::string profile, std::string region, ConfigLoader base) {
  profile = std::string(trim_whitespace(profile));
  region = std::string(trim_whitespace(region));
  if (auto sentence = validate_profile_name(profile)) throw UserError(*sentence);
  // Checks the caller's region before any file is read; the later check covers one that came from
  // the environment or the profile.
  if (!region.empty() && !is_valid_region_name(region)) throw UserError("Choose a valid AWS region.");
  base.profile = profile;
  base.region = region;
  base.region_from_profile_only = false;
  SdkConfig config = co_await base.load();
  if (config.region.empty()) throw UserError("This AWS profile has no default region. Choose a region first.");
  if (!is_valid_region_name(config.region)) throw UserError("Choose a valid AWS region.");
  // Copied first, because the next line moves config away and its region with it.
  std::string r = config.region;
  co_return LoadedConfig{std::move(config), std::move(r)};
}

Task<LoadedConfig> load_profile_sdk_config(std::string profile, std::string region, ConfigLoader base) {
  if (trim_whitespace(profile).empty()) throw UserError("Select an AWS profile first.");
  if (!region.empty() && !is_valid_region_name(region)) throw UserError("Choose a valid AWS region.");
  base.profile = profile;
  base.region = region;
  // AWS_REGION and AWS_DEFAULT_REGION count here as in every other family.
  base.region_from_profile_only = false;
  SdkConfig config = co_await base.load();
  if (config.region.empty()) throw UserError("AWS profile has no default region. Choose a region first.");
  if (!is_valid_region_name(config.region)) throw UserError("Choose a valid AWS region.");
  std::string r = config.region;
  co_return LoadedConfig{std::move(config), std::move(r)};
}

Task<ClientAndRegion> service_client(const ServiceInfo& service, std::string profile, std::string region, ConfigLoader base) {
  auto loaded = co_await load_sdk_config(std::move(profile), std::move(region), std::move(base));
  co_return ClientAndRegion{ServiceClient(std::move(loaded.config), service), loaded.region};
}

Task<ClientAndRegion> ec2_client(std::string profile, std::string region, ConfigLoader base) {
  co_return co_await service_client(services::ec2, std::move(profile), std::move(region), std::move(base));
}

Task<ClientAndRegion> elasticache_client(std::string profile, std::string region, ConfigLoader base) {
  co_return co_await service_client(services::elasticache, std::move(profile), std::move(region), std::move(base));
}

Task<ClientAndRegion> msk_client(std::string profile, std::string region, ConfigLoader base) {
  co_return co_await service_client(services::kafka, std::move(profile), std::move(region), std::move(base));
}

namespace {
// Trims both names first, since load_profile_sdk_config passes them on as they are given.
Task<ClientAndRegion> on_profile_config(const ServiceInfo& service, std::string profile, std::string region,
                                        ConfigLoader base) {
  auto loaded = co_await load_profile_sdk_config(std::string(trim_whitespace(profile)), std::string(trim_whitespace(region)), std::move(base));
  co_return ClientAndRegion{ServiceClient(std::move(loaded.config), service), loaded.region};
}
}  // namespace

Task<ClientAndRegion> ecs_client(std::string profile, std::string region, ConfigLoader base) {
  co_return co_await on_profile_config(services::ecs, std::move(profile), std::move(region), std::move(base));
}

Task<ClientAndRegion> sfn_client(std::string profile, std::string region, ConfigLoader base) {
  co_return co_await on_profile_config(services::states, std::move(profile), std::move(region), std::move(base));
}

Task<ClientAndRegion> sqs_client(std::string profile, std::string region, ConfigLoader base) {
  auto loaded = co_await load_profile_sdk_config(std::move(profile), std::move(region), std::move(base));
  // Set after loading, because load() lets the profile's max_attempts overwrite the loader's
  // retry: with max_attempts = 5 in the profile, a limit put on base would be lost.
  loaded.config.retry = RetryConfig{1, std::chrono::seconds(1), std::chrono::seconds(20)};
  co_return ClientAndRegion{ServiceClient(std::move(loaded.config), services::sqs), loaded.region};
}

Task<ServiceClient> s3_client(std::string profile, ConfigLoader base) {
  base.profile = std::move(profile);
  // Drops any region left in base, so that the environment or the profile supplies it. An empty
  // result is not refused here.
  base.region.clear();
  co_return ServiceClient(co_await base.load(), services::s3);
}

std::optional<ProfileClients> AwsProfileClientState::find(const std::string& profile) const {
  std::lock_guard lock(mu_);
  auto it = clients_.find(profile);
  if (it == clients_.end()) return std::nullopt;
  // The copy is made while the lock is held, so a later insert cannot change what the caller got.
  return it->second;
}

void AwsProfileClientState::insert(const std::string& profile, ProfileClients clients) {
  std::lock_guard lock(mu_);
  clients_[profile] = std::move(clients);
}

// The state is locked only inside find and insert, never across the co_await. Two first calls for
// one profile may therefore both load, and the later insert replaces the earlier entry. The
// profile name is the whole key: on a hit, base is ignored. A load that throws stores nothing.
Task<ProfileClients> profile_clients(AwsProfileClientState& state, std::string profile, ConfigLoader base) {
  if (auto found = state.find(profile)) co_return *found;
  base.profile = profile;
  base.region.clear();
  SdkConfig config = co_await base.load();
  // Filled in before the clients are built, so they and entry.region agree.
  if (config.region.empty()) config.region = "us-east-1";
  ProfileClients entry;
  entry.region = config.region;
  entry.s3 = std::make_shared<const ServiceClient>(config, services::s3);
  entry.lambda = std::make_shared<const ServiceClient>(config, services::lambda);
  entry.logs = std::make_shared<const ServiceClient>(config, services::logs);
  state.insert(profile, entry);
  co_return entry;
}

}  // namespace calderix::aws
