// The desktop notices of the alarm watch: alarms that started firing, sign-ins that expired, the
// test notice, and what a click on each does. The texts are built here; posting goes through
// the Shell (libnotify on the desktop, which escapes the account's names as markup).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "aws/sso_login.hpp"
#include "cloudwatch/alarm_watch_records.hpp"

namespace calderix {
class Shell;
class Runtime;
}  // namespace calderix

namespace calderix::cloudwatch {

class WakeSignal;

// An alarm that started firing since its target's previous successful check.
struct NewAlarm {
  std::string profile;
  std::string region;
  std::string name;
  std::string reason;
  std::optional<std::int64_t> updated_ms;
};

// What a click does: raise the main window only, open an alarm, or sign in again.
using NoticeAction = std::variant<std::monostate, AlarmRef, aws::SsoLoginTarget>;

struct AlarmNotice {
  std::string title;
  std::string body;
  NoticeAction action;
};

// One notice per new alarm for up to three, else one for all of them.
std::vector<AlarmNotice> new_alarm_notices(const std::vector<NewAlarm>& alarms);

// A watched target whose sign-in expired in a pass.
struct ExpiredSignIn {
  aws::SsoLoginTarget target;
  std::string profile;
};

// Orders sign-in targets for the set of those already notified.
struct SignInTargetLess {
  bool operator()(const aws::SsoLoginTarget& a, const aws::SsoLoginTarget& b) const {
    return std::tie(a.kind, a.name) < std::tie(b.kind, b.name);
  }
};
using NotifiedSignIns = std::set<aws::SsoLoginTarget, SignInTargetLess>;

// One notice per sign-in target not yet in `notified`, which then holds it.
std::vector<AlarmNotice> sign_in_expired_notices(NotifiedSignIns& notified, const std::vector<ExpiredSignIn>& expired);

// Whether a failure sentence tells of an expired or missing sign-in.
bool is_sign_in_error(std::string_view text);

AlarmNotice test_alarm_notice();

// What a click needs beside the notice: the shell, the runtime for a sign-in, the watch to wake.
struct NoticeContext {
  Shell* shell = nullptr;
  Runtime* runtime = nullptr;
  WakeSignal* wake = nullptr;
  aws::SsoLoginOptions login;
};

// Posts the notice without waiting; a click raises the main window and opens the alarm, or
// signs in again (then wakes the watch, or posts "AWS sign-in failed"). `shown`, when given,
// learns once whether the desktop showed it (none) or why not.
void post_alarm_notice(const NoticeContext& context, AlarmNotice notice,
                       std::function<void(std::optional<std::string> failure)> shown = {});

}  // namespace calderix::cloudwatch
