/*
 * Answers the profile list through describe_aws_profiles, and clears old S3 access keys from the
 * credential store while counting the connections that went with them.
 */
#include "aws/aws_commands.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "aws/profile_names.hpp"
#include "core/files/app_log.hpp"

namespace calderix::aws {

AwsProfileList list_aws_profiles(const dispatch::NoArgs&, dispatch::CommandContext&) {
  return describe_aws_profiles();
}

std::uint64_t remove_legacy_s3_accounts(CredentialStore& store, const std::vector<std::string>& record_ids) {
  // Runs first, so when the store throws, nothing is counted or logged.
  std::vector<std::string> removed = store.remove_legacy_s3_keys();
  for (const auto& id : record_ids) {
    // The search also covers ids appended in this loop: a, b from the store and b, c, c from the
    // page give 3.
    if (std::find(removed.begin(), removed.end(), id) == removed.end()) removed.push_back(id);
  }
  if (!removed.empty()) {
    app_log_warn("accounts", fmt::format("Removed {} saved S3 connection(s) that used an access key. S3 now works "
                                         "through AWS profiles only.",
                                         removed.size()));
  }
  return removed.size();
}

}  // namespace calderix::aws
