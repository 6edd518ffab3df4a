// The sentences of the load-balancer access-log commands.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace calderix::alb {

namespace actions {
inline constexpr std::string_view kListLoadBalancers = "list load balancers";
inline constexpr std::string_view kReadAttributes = "read load balancer attributes";
inline constexpr std::string_view kListBucket = "list the access-log bucket";
inline constexpr std::string_view kReadLogFiles = "read access-log files";
}  // namespace actions

// The page's sentence for a failed load-balancer or S3 call: a missing load balancer or bucket
// and a KMS refusal have their own; everything else is the shared ECS sentence, decided by the
// error's code.
std::string alb_error_text(std::string_view action, std::exception_ptr failure);

}  // namespace calderix::alb
