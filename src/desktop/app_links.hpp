// `calderix:` links opened from other programs (the widgets, a browser, a second launch):
// the parser that turns one into a page to show, and the slot that keeps the latest one
// until the pages take it.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.hpp"

namespace calderix {

class App;
class CommandRegistry;
class Shell;
class S3LinkState;

struct AppLink {
  enum class Page { Alarms, Alarm, Metric };
  Page page = Page::Alarms;
  std::string profile;  // Alarm
  std::string region;   // Alarm
  std::string name;     // Alarm
  std::string pin;      // Metric

  // {"page":"alarms"}, {"page":"alarm","profile":…,"region":…,"name":…} or {"page":"metric","pin":…}
  Json to_json() const;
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

// Commands: the pending app link (taken out of the slot), or null.
Json take_pending_app_link(PendingAppLink& slot);

// Registers the two link slots in the App (first of its managed states).
void add_link_states(App& app);
// take_pending_app_link, get_pending_s3_link.
void register_link_commands(CommandRegistry& registry);

}  // namespace calderix
