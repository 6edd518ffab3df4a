// The PostgreSQL databases of one profile and region that the console can connect to: stand-alone
// RDS for PostgreSQL instances, Multi-AZ DB clusters and Aurora PostgreSQL clusters, read with
// DescribeDBInstances and DescribeDBClusters (every Marker page) and sorted by identifier.
// A database that lacks what a connection needs (an endpoint with a port) is left out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "aws/loaders.hpp"
#include "core/codec/codec.hpp"
#include "core/json/json_fwd.hpp"
#include "core/runtime.hpp"

namespace calderix::postgres::rds {

enum class RdsTargetKind { Instance, MultiAzCluster, AuroraCluster };

struct RdsTarget {
  std::string id;
  std::string resource_arn;
  std::string identifier;
  std::string engine;
  std::optional<std::string> engine_version;
  std::string endpoint;
  std::optional<std::string> reader_endpoint;
  std::int32_t port = 0;
  std::string status;
  RdsTargetKind kind = RdsTargetKind::Instance;
  std::optional<std::string> master_user_secret_arn;
};

struct RdsTargetList {
  std::string profile;
  std::string region;
  std::vector<RdsTarget> targets;
};

// One DBInstance / DBCluster element of an answer; none when it is not a usable PostgreSQL target.
std::optional<RdsTarget> instance_to_target(const Json& instance);
std::optional<RdsTarget> cluster_to_target(const Json& cluster);

// Stable sort by identifier, comparing bytes.
void sort_targets(std::vector<RdsTarget>& targets);

// Throws UserError with the page's sentence.
Task<RdsTargetList> list_rds_targets(std::string profile, std::string region,
                                     aws::ConfigLoader base = aws::new_config_loader());

}  // namespace calderix::postgres::rds

template <>
struct calderix::codec::Enum<calderix::postgres::rds::RdsTargetKind> {
  static auto variants() {
    using K = calderix::postgres::rds::RdsTargetKind;
    return std::make_tuple(unit("instance", K::Instance), unit("multiAzCluster", K::MultiAzCluster),
                           unit("auroraCluster", K::AuroraCluster));
  }
};

CALDERIX_RECORD(calderix::postgres::rds::RdsTarget, "RdsTarget", false, required("id", &A::id),
                required("resourceArn", &A::resource_arn), required("identifier", &A::identifier),
                required("engine", &A::engine), optional("engineVersion", &A::engine_version),
                required("endpoint", &A::endpoint), optional("readerEndpoint", &A::reader_endpoint),
                required("port", &A::port), required("status", &A::status), required("kind", &A::kind),
                optional("masterUserSecretArn", &A::master_user_secret_arn));
CALDERIX_RECORD(calderix::postgres::rds::RdsTargetList, "RdsTargetList", false, required("profile", &A::profile),
                required("region", &A::region), required("targets", &A::targets));
