#include "cloudwatch/cloudwatch_client.hpp"

namespace calderix::cloudwatch {

const aws::ServiceInfo& cloudwatch_service() {
  static const aws::ServiceInfo info{"CloudWatch", "monitoring",  "monitoring", aws::Protocol::Json,
                                     "2010-08-01", "1.0",         "GraniteServiceVersion20100801", ""};
  return info;
}

Task<aws::ClientAndRegion> cloudwatch_client(std::string profile, std::string region, aws::ConfigLoader base) {
  return aws::service_client(cloudwatch_service(), std::move(profile), std::move(region), std::move(base));
}

}  // namespace calderix::cloudwatch
