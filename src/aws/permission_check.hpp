// The permission check: who the profile's caller is (STS GetCallerIdentity), which IAM
// principal's policies decide, and what the IAM policy simulator says about every probed
// action, in one SimulatePrincipalPolicy request (paged by Marker) with the request context
// the program's own requests would carry. A check that cannot be made still answers a report
// whose actions are all "unknown" and whose unavailableReason says why; only a malformed
// profile name is refused. Each of the two AWS calls, retries and pages included, ends within
// its own time limit, cancelling the attempt in flight.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "aws/aws_error.hpp"
#include "aws/loaders.hpp"
#include "aws/permission_report.hpp"
#include "aws/permissions_cache.hpp"

namespace calderix::aws {

struct PermissionCheckOptions {
  ConfigLoader base = new_config_loader();
  // Each call ends within its own limit, so a test can give up on one while the other answers.
  std::chrono::milliseconds identity_limit{20000};   // STS GetCallerIdentity
  std::chrono::milliseconds simulator_limit{20000};  // every page of SimulatePrincipalPolicy together
};

// The principal whose policies decide for a caller ARN.
struct CallerPrincipal {
  enum class Kind { Principal, AccountRoot, Unusable } kind = Kind::Unusable;
  std::string text;  // the principal ARN, or the sentence saying why it cannot be checked
};
CallerPrincipal principal_from_caller_arn(std::string_view arn);

// Where IAM answers for the partition of the region.
std::string iam_home_region(std::string_view region);

struct Classification {
  ActionState state = ActionState::Unknown;
  std::optional<std::string> reason;
};
Classification classify_simulation_result(std::string_view action, std::string_view decision, bool missing_context,
                                          bool organization_block);

// A report of every probed action "unknown" for the reason.
PermissionReport unavailable_report(std::string profile, std::string account, std::string principal,
                                    std::string region, std::string_view reason, std::uint64_t now_ms);

// True for 1 to 128 ASCII letters, digits and "-_.@+=,/:".
bool is_valid_check_profile_name(std::string_view profile);

// The simulator's answers for the probed actions; throws AwsError.
Task<std::map<std::string, ActionResult>> simulate_principal_actions(const ServiceClient& iam, std::string principal,
                                                                     std::uint64_t now_ms, std::string region);

// Throws UserError for a malformed profile name; otherwise always a report. (No default for
// options: g++ 12 mishandles a coroutine's defaulted class argument.)
Task<PermissionReport> check_permissions(PermissionsCache& cache, std::string profile, std::string region, bool force,
                                         PermissionCheckOptions options);

}  // namespace calderix::aws
