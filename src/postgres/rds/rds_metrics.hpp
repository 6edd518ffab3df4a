// CloudWatch charts of one PostgreSQL database: what the target is (a DB instance, or a cluster
// with its writer and readers and the resource ids Performance Insights takes) and the series of
// up to 40 metrics of the fixed catalogue over at most 14 days, with a period chosen from the
// length of the range so every series stays short.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "aws/loaders.hpp"
#include "core/clock.hpp"
#include "core/codec/codec.hpp"
#include "core/json/json_fwd.hpp"
#include "core/runtime.hpp"
#include "postgres/rds/rds_metric_mapping.hpp"

namespace calderix::postgres::rds {

enum class MetricDimension { Instance, Cluster };

struct RdsMetricsRequest {
  std::string profile;
  std::string region;
  MetricDimension dimension = MetricDimension::Instance;
  std::string identifier;
  std::vector<std::string> metrics;
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
};

struct RdsMetricsInstance {
  std::string identifier;
  std::string role;  // "writer", "reader" or "instance"
  std::optional<std::string> instance_class;
  bool performance_insights = false;
  std::optional<std::string> resource_id;
  bool read_replica = false;
};

struct RdsMetricsTarget {
  std::string region;
  std::optional<std::string> cluster_identifier;
  bool aurora = false;
  bool serverless = false;
  std::vector<RdsMetricsInstance> instances;
};

struct RdsMetricsResult {
  std::string region;
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
  std::int64_t period_seconds = 0;
  std::vector<MetricSeries> series;
};

struct RdsMetricsDescribeArgs {
  std::string profile;
  std::string region;
  std::string kind;
  std::string identifier;
};

struct RdsMetricsGetArgs {
  RdsMetricsRequest request;
};

// The 30 supported metrics with their statistic, in catalogue order.
const std::vector<RdsMetric>& supported_rds_metrics();

// The sentence of a refused identifier or metric list, or none.
std::optional<std::string> check_rds_identifier(std::string_view identifier);
// The distinct (metric, statistic) pairs in request order, or the refusal's sentence.
std::variant<std::vector<RdsMetric>, std::string> check_rds_metrics(const std::vector<std::string>& names);

std::int64_t rds_metrics_period_seconds(std::int64_t start_ms, std::int64_t end_ms);

// One DBInstance element with the role the caller gives; none without an identifier.
std::optional<RdsMetricsInstance> rds_metrics_instance(const Json& instance, std::string role);

// Throw UserError with the page's sentence.
Task<RdsMetricsTarget> rds_metrics_describe(RdsMetricsDescribeArgs args, aws::ConfigLoader base = aws::new_config_loader());
Task<RdsMetricsResult> rds_metrics_get(RdsMetricsRequest request, const Clock& clock = system_clock(),
                                       aws::ConfigLoader base = aws::new_config_loader());

}  // namespace calderix::postgres::rds

template <>
struct calderix::codec::Enum<calderix::postgres::rds::MetricDimension> {
  static auto variants() {
    using D = calderix::postgres::rds::MetricDimension;
    return std::make_tuple(unit("instance", D::Instance), unit("cluster", D::Cluster));
  }
};

// Exactly these keys: a key the request does not know is refused, before any range is checked.
template <>
struct calderix::codec::Record<calderix::postgres::rds::RdsMetricsRequest> {
  static constexpr std::string_view name = "RdsMetricsRequest";
  static constexpr bool deny_unknown = true;
  static constexpr bool array_form = false;
  static auto fields() {
    using A = calderix::postgres::rds::RdsMetricsRequest;
    return std::make_tuple(required("profile", &A::profile), required("region", &A::region),
                           required("dimension", &A::dimension), required("identifier", &A::identifier),
                           required("metrics", &A::metrics), required("startMs", &A::start_ms),
                           required("endMs", &A::end_ms));
  }
};
CALDERIX_RECORD(calderix::postgres::rds::RdsMetricsInstance, "RdsMetricsInstance", false,
                required("identifier", &A::identifier), required("role", &A::role),
                optional("instanceClass", &A::instance_class), required("performanceInsights", &A::performance_insights),
                optional("resourceId", &A::resource_id), required("readReplica", &A::read_replica));
CALDERIX_RECORD(calderix::postgres::rds::RdsMetricsTarget, "RdsMetricsTarget", false, required("region", &A::region),
                optional("clusterIdentifier", &A::cluster_identifier), required("aurora", &A::aurora),
                required("serverless", &A::serverless), required("instances", &A::instances));
CALDERIX_RECORD(calderix::postgres::rds::RdsMetricsResult, "RdsMetricsResult", false, required("region", &A::region),
                required("startMs", &A::start_ms), required("endMs", &A::end_ms),
                required("periodSeconds", &A::period_seconds), required("series", &A::series));
CALDERIX_RECORD(calderix::postgres::rds::RdsMetricsDescribeArgs, "RdsMetricsDescribeArgs", false,
                required("profile", &A::profile), required("region", &A::region), required("kind", &A::kind),
                required("identifier", &A::identifier));
CALDERIX_RECORD(calderix::postgres::rds::RdsMetricsGetArgs, "RdsMetricsGetArgs", false,
                required("request", &A::request));
