// The CloudWatch commands as the pages call them: each reads its arguments record and runs its
// command.
#include "cloudwatch/alarm_commands.hpp"
#include "cloudwatch/alarm_watch.hpp"
#include "cloudwatch/cloudwatch_texts.hpp"
#include "cloudwatch/dashboards.hpp"
#include "cloudwatch/metric_commands.hpp"
#include "cloudwatch/widget_pins.hpp"
#include "core/errors.hpp"
#include "dispatch/module.hpp"
#include "dispatch/no_args.hpp"

namespace calderix::cloudwatch {
namespace {

using dispatch::CommandContext;

struct RegionArgs {
  std::string profile;
  std::string region;
};

// The name is a dashboard's or an alarm's, depending on the command that reads the record.
struct NamedArgs {
  std::string profile;
  std::string region;
  std::string name;
};

struct ListMetricsArgs {
  std::string profile;
  std::string region;
  // Called "namespace" in the JSON; that word is reserved in C++, so the field cannot share it.
  std::optional<std::string> ns;
  std::optional<bool> include_inactive;
};

// The wrapper adds one level: the page sends its request under the key "request", not as the
// arguments themselves.
struct MetricDataArgs {
  MetricDataRequest request;
};

struct WatchConfigArgs {
  AlarmWatchConfig config;
};

struct PinsConfigArgs {
  WidgetPinsConfig config;
};

}  // namespace
}  // namespace calderix::cloudwatch

// These descriptions name the types in full from outside the namespace, so the unnamed namespace
// is closed above and opened again below. A field added to an arguments struct needs its entry
// here too.
CALDERIX_RECORD(calderix::cloudwatch::RegionArgs, "CloudWatchRegionArgs", false, required("profile", &A::profile),
                required("region", &A::region));
CALDERIX_RECORD(calderix::cloudwatch::NamedArgs, "CloudWatchNamedArgs", false, required("profile", &A::profile),
                required("region", &A::region), required("name", &A::name));
CALDERIX_RECORD(calderix::cloudwatch::ListMetricsArgs, "ListMetricsArgs", false, required("profile", &A::profile),
                required("region", &A::region), optional("namespace", &A::ns),
                optional("includeInactive", &A::include_inactive));
CALDERIX_RECORD(calderix::cloudwatch::MetricDataArgs, "MetricDataArgs", false, required("request", &A::request));
CALDERIX_RECORD(calderix::cloudwatch::WatchConfigArgs, "WatchConfigArgs", false, required("config", &A::config));
CALDERIX_RECORD(calderix::cloudwatch::PinsConfigArgs, "PinsConfigArgs", false, required("config", &A::config));

namespace calderix::cloudwatch {
namespace {

// An absent includeInactive counts as false, which limits the list to recently active metrics.
// list_metrics takes its texts by value, so the returned task owns copies and does not depend on
// the arguments record.
Task<MetricList> metrics(const ListMetricsArgs& a, CommandContext&) {
  return list_metrics(a.profile, a.region, a.ns, a.include_inactive.value_or(false));
}

Task<MetricDataResponse> metric_data(const MetricDataArgs& a, CommandContext&) { return get_metric_data(a.request); }

Task<DashboardList> dashboards(const RegionArgs& a, CommandContext&) { return list_dashboards(a.profile, a.region); }

// The name is checked inside get_dashboard, so a refused one surfaces when the task runs, not
// here.
Task<Dashboard> dashboard(const NamedArgs& a, CommandContext&) { return get_dashboard(a.profile, a.region, a.name); }

Task<AlarmList> alarms(const RegionArgs& a, CommandContext&) { return list_alarms(a.profile, a.region); }

Task<std::vector<AlarmHistoryEntry>> history(const NamedArgs& a, CommandContext&) {
  return alarm_history(a.profile, a.region, a.name);
}

// configure answers with a sentence when it refuses and with nothing when it accepts. The sentence
// becomes the UserError; acceptance answers the page with a JSON null.
Json watch_configure(const WatchConfigArgs& a, CommandContext& ctx) {
  if (auto refusal = ctx.state<AlarmWatchState>().configure(a.config)) throw UserError(*refusal);
  return nullptr;
}

std::vector<AlarmWatchTargetStatus> watch_status(const dispatch::NoArgs&, CommandContext& ctx) {
  return ctx.state<AlarmWatchState>().status();
}

// Takes the task by value so that it lives in this coroutine's frame while awaited. A text in its
// result means failure; an empty result means the notification was shown.
Task<Json> test_notification_answer(Task<std::optional<std::string>> shown) {
  if (auto failure = co_await std::move(shown)) throw UserError(fmt::format(fmt::runtime(kTestNotificationNotShown), *failure));
  co_return nullptr;
}

// Fails with the desktop's reason when the notification was not shown.
Task<Json> watch_test_notification(const dispatch::NoArgs&, CommandContext& ctx) {
  // The state is looked up here, before the coroutine above is entered, so that coroutine keeps no
  // reference to the context.
  return test_notification_answer(ctx.state<AlarmWatchState>().test_notification());
}

// Follows the same convention as watch_configure: a returned text is a refusal, nothing is
// success.
Json pins_configure(const PinsConfigArgs& a, CommandContext& ctx) {
  if (auto refusal = ctx.state<WidgetPinsState>().configure(a.config)) throw UserError(*refusal);
  return nullptr;
}

std::vector<WidgetPinStatus> pins_status(const dispatch::NoArgs&, CommandContext& ctx) {
  return ctx.state<WidgetPinsState>().status();
}

}  // namespace

void register_module(dispatch::Module& module) {
  module.emplace_state<AlarmWatchState>(module.app().runtime(), module.app().shell());
  module.add("alarm_watch_configure", &watch_configure);
  module.add("alarm_watch_status", &watch_status);
  module.add("alarm_watch_test_notification", &watch_test_notification);
  module.add("cloudwatch_list_metrics", &metrics);
  module.add("cloudwatch_get_metric_data", &metric_data);
  module.add("cloudwatch_list_dashboards", &dashboards);
  module.add("cloudwatch_get_dashboard", &dashboard);
  module.add("cloudwatch_list_alarms", &alarms);
  module.add("cloudwatch_alarm_history", &history);
  module.emplace_state<WidgetPinsState>(module.app().runtime(), module.app().shell());
  module.add("widget_pins_configure", &pins_configure);
  module.add("widget_pins_status", &pins_status);
}

}  // namespace calderix::cloudwatch
