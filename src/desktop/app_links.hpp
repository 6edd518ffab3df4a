// `calderix:` links opened from other programs (the widgets, a browser, a second launch):
// the parser that turns one into a page to show, and the slot that keeps the latest one
// until the pages take it.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/codec/describe.hpp"

namespace calderix {
class Shell;
}

namespace calderix::dispatch {
class App;
}

namespace calderix::desktop {

using dispatch::App;
class S3LinkState;

// Written as {"page":"alarms"}, {"page":"alarm","profile":…,"region":…,"name":…} or
// {"page":"metric","pin":…}.
struct AppLink {
  enum class Page { Alarms, Alarm, Metric };
  Page page = Page::Alarms;
  std::optional<std::string> profile;  // Alarm
  std::optional<std::string> region;   // Alarm
  std::optional<std::string> name;     // Alarm
  std::optional<std::string> pin;      // Metric

  bool operator==(const AppLink&) const = default;
};

struct WebUrl;

// The page a `calderix:` URL asks for; none when the URL is not one the program knows.
std::optional<AppLink> parse_app_link(const WebUrl& url);
std::optional<AppLink> parse_app_link(std::string_view url);

// Holds at most one link: storing replaces it, taking empties the slot.
class PendingAppLink {
 public:
  void store(AppLink link);
  std::optional<AppLink> take();

 private:
  std::mutex mu_;
  std::optional<AppLink> link_;
};

// The two slots the opened-URL handler fills.
struct LinkSlots {
  PendingAppLink& app_link;
  S3LinkState& s3_link;
};

// Handles URLs the desktop opened with this program, in the order given: an accepted
// `calderix:` link lands in the app-link slot, shows the main window and emits "app-link";
// an accepted `s3://` link lands in the S3 slot and, when the main window exists, shows it
// and emits "open-s3-uri". Anything else is dropped without a trace.
void handle_opened_urls(Shell& shell, LinkSlots slots, const std::vector<std::string>& urls,
                        bool main_window_exists = true);

// The desktop host's entry for URLs opened from outside: the App's two slots and its shell.
void handle_opened_urls(App& app, const std::vector<std::string>& urls);

// Registers the two link slots in the App (first of its managed states).
void add_link_states(App& app);

}  // namespace calderix::desktop

template <>
struct calderix::codec::Enum<calderix::desktop::AppLink::Page> {
  static auto variants() {
    using P = calderix::desktop::AppLink::Page;
    return std::make_tuple(unit("alarms", P::Alarms), unit("alarm", P::Alarm), unit("metric", P::Metric));
  }
};

CALDERIX_RECORD(calderix::desktop::AppLink, "AppLink", false,
                required("page", &A::page), optional("profile", &A::profile).skip_none(),
                optional("region", &A::region).skip_none(), optional("name", &A::name).skip_none(),
                optional("pin", &A::pin).skip_none());
