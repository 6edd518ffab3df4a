// One (time, value) point of a chart: an RDS metric series or the database load of Performance
// Insights. The value is always finite.
#pragma once

#include <cstdint>

#include "core/codec/codec.hpp"

namespace calderix::postgres::rds {

struct MetricPoint {
  std::int64_t t = 0;  // milliseconds since the Unix epoch
  double v = 0;
};

}  // namespace calderix::postgres::rds

CALDERIX_RECORD(calderix::postgres::rds::MetricPoint, "MetricPoint", false, required("t", &A::t), required("v", &A::v));
