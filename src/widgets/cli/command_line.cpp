/*
 * Answers the widget program's command line, either by running a one-shot command or by leaving
 * the outcome for the widget host. run deals with help, version and the host forms itself and
 * passes the rest to run_command, which picks the command by its first word and reads the
 * remaining words through read_options. Answers go to the output stream as one line of JSON. Wrong
 * usage at any depth is thrown as BadUsage and becomes an exit code in run alone.
 */
#include "widgets/cli/command_line.hpp"

#include <charconv>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "app/command_line.hpp"
#include "core/json/json.hpp"
#include "widgets/core/pin_queries.hpp"
#include "widgets/core/providers.hpp"
#include "widgets/core/widget_kinds.hpp"
#include "widgets/render/widget_renderer.hpp"

namespace calderix::widgets::cli {

const char* const kUsage =
    "Usage: calderix-widgets [--redacted]\n"
    "       calderix-widgets --render-png DIR [--at MS] [--alarm-pin ID] [--metric-pin ID] [--preview] [--redacted]\n"
    "       calderix-widgets --timeline alarms|alarm|metric [--pin ID] [--at MS]\n"
    "       calderix-widgets --entities alarm|metric [ID...]\n"
    "       calderix-widgets --default alarm|metric\n"
    "Shows the Calderix desktop widgets (alarms and pinned metrics); the other forms answer\n"
    "on stdout and exit.\n"
    "\n"
    "  -h, --help     print this help and exit\n"
    "      --version  print the version and exit\n";

namespace {

// Thrown by the parsing helpers and run_command, and caught only in run, so none of them needs an
// error return for bad arguments.
struct BadUsage {
  std::string reason;
};

// The number must fill the whole text: "12x", an empty string, a leading plus sign and a value too
// large for Millis all give none.
std::optional<Millis> parse_ms(const std::string& text) {
  Millis value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Options after the command word: flags and options with one value each.
struct Options {
  std::optional<Millis> at;
  std::optional<std::string> alarm_pin, metric_pin, pin;
  bool preview = false;
  bool redacted = false;
  std::vector<std::string> rest;
};

// Reads the words from index `from` on. Each command passes the options it takes, so one that
// belongs to another command is reported as unknown.
Options read_options(const std::vector<std::string>& args, std::size_t from, bool allow_rest,
                     std::initializer_list<std::string_view> allowed) {
  Options o;
  auto is_allowed = [&](std::string_view name) {
    for (auto a : allowed) {
      if (a == name) return true;
    }
    return false;
  };
  for (std::size_t i = from; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Only a double dash marks an option; a word such as "-x" counts as a plain argument, to be
    // refused or collected in rest.
    if (a.rfind("--", 0) != 0) {
      if (!allow_rest) throw BadUsage{calderix::cli::unexpected_argument(a)};
      o.rest.push_back(a);
      continue;
    }
    if (!is_allowed(a)) throw BadUsage{calderix::cli::unknown_option(a)};
    if (a == "--preview") {
      o.preview = true;
      continue;
    }
    if (a == "--redacted") {
      o.redacted = true;
      continue;
    }
    if (i + 1 >= args.size()) throw BadUsage{calderix::cli::needs_value(a)};
    // The next word is taken as the value whatever it looks like, so "--pin --at" sets the pin to
    // "--at". When an option is repeated, the last value wins.
    const std::string& value = args[++i];
    if (a == "--at") {
      o.at = parse_ms(value);
      if (!o.at) throw BadUsage{"--at takes milliseconds since 1970"};
    } else if (a == "--alarm-pin") {
      o.alarm_pin = value;
    } else if (a == "--metric-pin") {
      o.metric_pin = value;
    } else if (a == "--pin") {
      o.pin = value;
    }
  }
  return o;
}

PinKind pin_kind(const std::string& word) {
  if (word == "alarm") return PinKind::Alarm;
  if (word == "metric") return PinKind::Metric;
  throw BadUsage{"expected alarm or metric"};
}

Json entity_json(const PinEntity& e) { return Json{{"id", e.id}, {"name", e.name}, {"detail", e.detail}}; }

// Null means there is no data whose age could be judged, which a reader of the JSON can tell apart
// from false, the answer for fresh data.
template <class D>
Json stale_of(const D& display) {
  if constexpr (std::is_same_v<D, AlarmsDisplay>) {
    return display.kind == AlarmsDisplay::Case::Watching ? Json(display.watching.stale) : Json(nullptr);
  } else {
    return display.kind == D::Case::Pinned ? Json(display.pinned.stale) : Json(nullptr);
  }
}

template <class D>
Json timeline_json(const Timeline<D>& t) {
  Json entries = Json::array();
  for (const auto& e : t.entries) {
    entries.push_back(Json{{"date", e.date}, {"display", std::string(case_name(e.display))}, {"stale", stale_of(e.display)}});
  }
  return Json{{"entries", std::move(entries)}, {"reloadAt", t.reload_at}};
}

// Stops at the first image that cannot be written and returns 1. Images written before it stay on
// disk, and the JSON list is printed only when all of them succeeded.
int render_all(const std::string& dir, const Options& o, std::ostream& out, std::ostream& err) {
  std::error_code error;
  // The error_code form keeps a filesystem failure from throwing, which matters because run
  // catches BadUsage only.
  std::filesystem::create_directories(dir, error);
  // Read once, so all images of a run show the same moment.
  const Millis now = o.at.value_or(now_ms());
  const SnapshotStore store;
  Json written = Json::array();
  for (const auto& info : kWidgets) {
    render::AnyDisplay display;
    switch (info.kind) {
      case WidgetKind::Alarms: {
        const AlarmsProvider p{store, {}};
        // A live display is the first entry of the timeline, so the provider must return at least
        // one entry; the same holds for the two pin widgets below.
        display = o.preview ? p.snapshot(now, true).display : p.timeline(now).entries.front().display;
        break;
      }
      case WidgetKind::Alarm: {
        const AlarmPinProvider p{store, {}};
        display = o.preview ? p.snapshot(o.alarm_pin, now, true).display : p.timeline(o.alarm_pin, now).entries.front().display;
        break;
      }
      case WidgetKind::Metric: {
        const MetricProvider p{store, {}};
        display = o.preview ? p.snapshot(o.metric_pin, now, true).display : p.timeline(o.metric_pin, now).entries.front().display;
        break;
      }
    }
    for (const WidgetSize size : {WidgetSize::Small, WidgetSize::Medium}) {
      render::RenderRequest request{info.kind, size, display, now, o.redacted, render::font_family()};
      const std::string base = std::string(info.short_name) + "-" + std::string(size_name(size));
      const auto png = std::filesystem::path(dir) / (base + ".png");
      const auto dump = std::filesystem::path(dir) / (base + ".json");
      if (!render::write_png(request, png, dump)) {
        err << "Could not write " << png.string() << "\n";
        return 1;
      }
      written.push_back(png.string());
    }
  }
  out << Json{{"written", written}}.dump() << "\n";
  return 0;
}

int run_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const std::string& command = args[0];
  if (command == "--render-png") {
    // A word starting with a double dash is refused as the folder, so "--render-png --preview"
    // reports the missing folder instead of creating one named "--preview".
    if (args.size() < 2 || args[1].rfind("--", 0) == 0) throw BadUsage{"--render-png needs a folder"};
    const auto o = read_options(args, 2, false, {"--at", "--alarm-pin", "--metric-pin", "--preview", "--redacted"});
    return render_all(args[1], o, out, err);
  }
  if (command == "--timeline") {
    if (args.size() < 2) throw BadUsage{"--timeline needs a widget kind"};
    const auto kind = kind_from_short_name(args[1]);
    if (!kind) throw BadUsage{"unknown widget kind " + args[1]};
    const auto o = read_options(args, 2, false, {"--pin", "--at"});
    const Millis now = o.at.value_or(now_ms());
    const SnapshotStore store;
    Json answer;
    switch (*kind) {
      case WidgetKind::Alarms: answer = timeline_json(AlarmsProvider{store, {}}.timeline(now)); break;
      case WidgetKind::Alarm: answer = timeline_json(AlarmPinProvider{store, {}}.timeline(o.pin, now)); break;
      case WidgetKind::Metric: answer = timeline_json(MetricProvider{store, {}}.timeline(o.pin, now)); break;
    }
    out << answer.dump() << "\n";
    return 0;
  }
  if (command == "--entities") {
    if (args.size() < 2) throw BadUsage{"--entities needs alarm or metric"};
    const PinQuery query(pin_kind(args[1]), SnapshotStore{});
    // With no options allowed, any word with a double dash is refused and the others are taken as
    // ids. Without ids the answer is the suggested entities.
    const auto o = read_options(args, 2, true, {});
    Json list = Json::array();
    for (const auto& e : o.rest.empty() ? query.suggested() : query.entities(o.rest)) list.push_back(entity_json(e));
    out << list.dump() << "\n";
    return 0;
  }
  if (command == "--default") {
    if (args.size() != 2) throw BadUsage{"--default needs alarm or metric"};
    const auto found = PinQuery(pin_kind(args[1]), SnapshotStore{}).default_result();
    // Finding no default is a normal answer: it prints null and still exits with 0.
    out << (found ? entity_json(*found) : Json(nullptr)).dump() << "\n";
    return 0;
  }
  throw BadUsage{calderix::cli::unknown_option(command)};
}

}  // namespace

Millis now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

Outcome run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Outcome outcome;
  try {
    // With no arguments the exit code keeps its initial value, as it does for a lone "--redacted"
    // below; these two forms show the widgets.
    if (args.empty()) return outcome;
    // Help and version are looked for in every position before anything is parsed, so
    // "--render-png --help" prints the help instead of an error. If both are given, the earlier
    // one wins.
    for (const auto& a : args) {
      if (a == "--help" || a == "-h") {
        out << kUsage;
        outcome.exit_code = 0;
        return outcome;
      }
      if (a == "--version") {
        out << calderix::cli::version_line() << "\n";
        outcome.exit_code = 0;
        return outcome;
      }
    }
    // Only a lone "--redacted" selects the host form. With more words after it, it reaches
    // run_command as the command word and is refused as an unknown option.
    if (args.size() == 1 && args[0] == "--redacted") {
      outcome.host.redacted = true;
      return outcome;
    }
    // run_command reads args[0] unchecked and relies on the empty case having returned above.
    outcome.exit_code = run_command(args, out, err);
  } catch (const BadUsage& bad) {
    outcome.exit_code = calderix::cli::bad_usage(err, "calderix-widgets", bad.reason);
  }
  return outcome;
}

}  // namespace calderix::widgets::cli
