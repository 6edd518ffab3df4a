/*
 * Turns the watch's findings into desktop notices and decides what a click on each does. The
 * builders return plain AlarmNotice values whose action says what the click is for;
 * post_alarm_notice makes a callback from that action and hands both to the Shell. A sign-in click
 * spawns a coroutine on the Runtime, which wakes the watch on success or posts another notice on
 * failure. The set of sign-ins already notified belongs to the caller.
 */
#include "cloudwatch/alarm_notices.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <atomic>
#include <memory>

#include "aws/credential_texts.hpp"
#include "cloudwatch/cloudwatch_names.hpp"
#include "cloudwatch/wake_signal.hpp"
#include "core/codec/codec.hpp"
#include "core/runtime.hpp"
#include "core/text/ascii.hpp"
#include "shell/shell.hpp"

namespace calderix::cloudwatch {

namespace {

constexpr std::size_t kReasonChars = 180;

// Each window operation and the event has its own try, so a shell that throws on one, say
// Unminimize, still gets the others. Without an alarm only the window is raised.
void open_alarm(Shell& shell, const std::optional<AlarmRef>& alarm) {
  for (WindowOp op : {WindowOp::Show, WindowOp::Unminimize, WindowOp::Focus}) {
    try {
      shell.window_op("main", op);
    } catch (...) {
    }
  }
  if (!alarm) return;
  try {
    shell.emit("alarm-open", codec::write(*alarm));
  } catch (...) {
  }
}

// Both parameters are taken by value because the coroutine outlives the click that spawned it;
// references could dangle after the co_await.
Task<void> sign_in_from_notice(NoticeContext context, aws::SsoLoginTarget target) {
  std::optional<std::string> failure = co_await aws::run_aws_sso_login(std::move(target), context.login);
  if (!failure) {
    if (context.wake) context.wake->notify();
    co_return;
  }
  // This notice carries no sign-in action, so a click on it raises the window instead of starting
  // another attempt.
  post_alarm_notice(context, AlarmNotice{"AWS sign-in failed", *failure, std::monostate{}});
}

}  // namespace

std::vector<AlarmNotice> new_alarm_notices(const std::vector<NewAlarm>& alarms) {
  std::vector<AlarmNotice> out;
  // Five alarms give one notice, "5 alarms tripped", whose body names the first "and 4 more" and
  // whose click opens that first one; three still give three notices.
  if (alarms.size() > 3) {
    const NewAlarm& first = alarms.front();
    out.push_back({fmt::format("{} alarms tripped", alarms.size()),
                   fmt::format("{} and {} more · {} · {}", first.name, alarms.size() - 1, first.profile, first.region),
                   AlarmRef{first.profile, first.region, first.name}});
    return out;
  }
  for (const NewAlarm& a : alarms) {
    out.push_back({fmt::format("ALARM · {}", a.name),
                   fmt::format("{} · {}\n{}", a.profile, a.region, leading_chars(a.reason, kReasonChars)),
                   AlarmRef{a.profile, a.region, a.name}});
  }
  return out;
}

std::vector<AlarmNotice> sign_in_expired_notices(NotifiedSignIns& notified, const std::vector<ExpiredSignIn>& expired) {
  struct Group {
    aws::SsoLoginTarget target;
    std::vector<std::string> profiles;
  };
  std::vector<Group> groups;
  for (const ExpiredSignIn& e : expired) {
    auto it = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.target == e.target; });
    if (it == groups.end()) it = groups.insert(groups.end(), Group{e.target, {}});
    if (std::find(it->profiles.begin(), it->profiles.end(), e.profile) == it->profiles.end()) {
      it->profiles.push_back(e.profile);
    }
  }
  std::vector<AlarmNotice> out;
  for (const Group& g : groups) {
    // insert reports false for a target notified before, which is then skipped until the watch
    // erases it after a successful check.
    if (!notified.insert(g.target).second) continue;
    const bool session = g.target.kind == aws::SsoLoginTarget::Kind::SsoSession;
    const std::string label =
        session ? fmt::format("SSO session '{}'", g.target.name) : fmt::format("profile '{}'", g.target.name);
    // Three profiles are all listed; five, a to e, become "a, b and 3 more".
    const std::string profiles =
        g.profiles.size() <= 3
            ? fmt::format("{}", fmt::join(g.profiles, ", "))
            : fmt::format("{} and {} more", fmt::format("{}, {}", g.profiles[0], g.profiles[1]), g.profiles.size() - 2);
    out.push_back({"Alarm watch paused · AWS sign-in expired",
                   fmt::format("The {} expired, so alarms for {} are not being checked. Click to sign in again.", label,
                               profiles),
                   g.target});
  }
  return out;
}

bool is_sign_in_error(std::string_view text) { return aws::is_sign_in_text(text); }

AlarmNotice test_alarm_notice() {
  return {"Calderix alarm notifications are on", "You will see one of these when a watched alarm trips.",
          std::monostate{}};
}

void post_alarm_notice(const NoticeContext& context, AlarmNotice notice, NotifyShown shown) {
  if (!context.shell) {
    if (shown) shown("there is no desktop to show it");
    return;
  }
  Shell& shell = *context.shell;
  std::function<void()> on_click;
  if (const auto* target = std::get_if<aws::SsoLoginTarget>(&notice.action)) {
    // The context is copied because a click can come long after this call has returned; the
    // objects its pointers name must still exist then.
    on_click = [context, target = *target] {
      if (context.runtime) context.runtime->spawn("alarm-watch-sign-in", sign_in_from_notice(context, target));
    };
  } else {
    std::optional<AlarmRef> alarm;
    if (const auto* ref = std::get_if<AlarmRef>(&notice.action)) alarm = *ref;
    on_click = [&shell, alarm] { open_alarm(shell, alarm); };
  }
  // Answered once, also when the shell throws after answering.
  auto answered = std::make_shared<std::atomic<bool>>(false);
  // Shell::notify gets one copy of this callback and the catch blocks use another; through the
  // shared flag, exchange lets just the first answer pass.
  auto once = [answered, shown = std::move(shown)](std::optional<std::string> failure) {
    if (shown && !answered->exchange(true)) shown(std::move(failure));
  };
  try {
    shell.notify(Notification{std::move(notice.title), std::move(notice.body), {}}, std::move(on_click), once);
  } catch (const std::exception& e) {
    once(std::string(e.what()));
  } catch (...) {
    once(std::string("the desktop refused it"));
  }
}

}  // namespace calderix::cloudwatch
