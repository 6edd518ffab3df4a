// The records of the ECS cluster and service views, from ECS answers: cluster and service
// summaries, the service detail with its deployments, load balancers, network and events, the
// update answer, and the gathering of listed ARNs up to a cap.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/json/json.hpp"

namespace calderix::ecs {

inline constexpr std::size_t kMaxListed = 500;
inline constexpr std::size_t kMaxEvents = 100;

// Gathers the ARNs of List* pages up to a cap: feed each page while it asks for more.
class ArnGatherer {
 public:
  ArnGatherer(std::size_t cap, std::string list_key) : cap_(cap), key_(std::move(list_key)) {}
  // Appends the page's ARNs; true when the page has a token and the cap is not reached.
  bool add_page(const Json& page);
  const std::optional<std::string>& token() const { return token_; }
  const std::vector<std::string>& arns() const { return arns_; }
  bool truncated() const { return truncated_; }

 private:
  std::size_t cap_;
  std::string key_;
  std::vector<std::string> arns_;
  std::optional<std::string> token_;
  bool truncated_ = false;
};

// One entry of the cluster list, from a DescribeClusters cluster.
Json cluster_summary(const Json& cluster);
// One entry of the service list, from a DescribeServices service.
Json service_summary(const Json& service);
// The service view, from a DescribeServices service: events newest first, at most 100.
Json service_detail(const Json& service);
// The answer of a started deployment, from an UpdateService service.
Json service_update(const Json& service);

// Deployments and events as the service view lists them, in AWS's order.
Json service_deployments(const Json& service);
Json service_events(const Json& service);

}  // namespace calderix::ecs
