/*
 * Builds the cache's text keys and a report's compact JSON; permissions_cache.cpp finds a
 * profile's entries by the part before the first "|", so profile must stay first in profile_key.
 */
#include "aws/permission_report.hpp"

namespace calderix::aws {

std::string profile_key(std::string_view profile, std::string_view region) {
  std::string key(profile);
  key += '|';
  key += region;
  return key;
}

std::string principal_key(std::string_view account, std::string_view principal, std::string_view region) {
  std::string key(account);
  key += '|';
  key += principal;
  key += '|';
  key += region;
  return key;
}

std::string write_permission_report(const PermissionReport& report) {
  return codec::to_compact(codec::write(report));
}

}  // namespace calderix::aws
