// What a permission check found for one profile and region, and the file the reports are kept
// in between runs. Written compactly with keys in a fixed order; the pages and the cache file
// share that one form.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "core/codec/codec.hpp"

namespace calderix::aws {

enum class ActionState { Allowed, Denied, Limited, Unknown };

struct ActionResult {
  ActionState state = ActionState::Unknown;
  bool write = false;
  std::optional<std::string> reason;
  bool operator==(const ActionResult&) const = default;
};

struct PermissionReport {
  std::string profile;
  std::string account;    // empty when STS did not answer
  std::string principal;  // the simulated IAM user or role ARN (the caller ARN when it cannot be simulated)
  std::string region;     // the region the check resolved
  std::uint64_t checked_at = 0;  // ms since the epoch; 0 once a refusal was recorded against it
  std::string source;     // "simulator" or "unavailable"
  std::optional<std::string> unavailable_reason;
  bool needs_sign_in = false;
  bool stale = false;                     // computed when handed out
  std::optional<std::uint64_t> denied_at;  // computed when handed out
  std::map<std::string, ActionResult> actions;  // ascending byte order of the name
};

struct PermissionCacheFile {
  std::uint32_t version = 1;
  std::map<std::string, PermissionReport> entries;  // principal key -> last report
  std::map<std::string, std::string> profiles;      // profile key -> principal key
};

inline constexpr std::uint32_t kPermissionCacheVersion = 1;

// "profile|region": region is the text the page gave (empty for none).
std::string profile_key(std::string_view profile, std::string_view region);
// "account|principal|region".
std::string principal_key(std::string_view account, std::string_view principal, std::string_view region);

// The report's compact JSON text.
std::string write_permission_report(const PermissionReport& report);

}  // namespace calderix::aws

template <>
struct calderix::codec::Enum<calderix::aws::ActionState> {
  static auto variants() {
    using S = calderix::aws::ActionState;
    return std::make_tuple(unit("allowed", S::Allowed), unit("denied", S::Denied), unit("limited", S::Limited),
                           unit("unknown", S::Unknown));
  }
};

CALDERIX_RECORD(calderix::aws::ActionResult, "ActionResult", false, required("state", &A::state),
                required("write", &A::write), optional("reason", &A::reason).skip_none());

CALDERIX_RECORD(calderix::aws::PermissionReport, "PermissionReport", false, required("profile", &A::profile),
                required("account", &A::account), required("principal", &A::principal),
                required("region", &A::region), required("checkedAt", &A::checked_at),
                required("source", &A::source), optional("unavailableReason", &A::unavailable_reason).skip_none(),
                defaulted("needsSignIn", &A::needs_sign_in), defaulted("stale", &A::stale),
                optional("deniedAt", &A::denied_at).skip_none(), required("actions", &A::actions));

CALDERIX_RECORD(calderix::aws::PermissionCacheFile, "CacheFile", false, required("version", &A::version),
                required("entries", &A::entries), required("profiles", &A::profiles));
