// The pages' event subscriptions: which page callback hears which event from which windows.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.hpp"

namespace calderix {

// Whose events a subscription hears: all of them, or those sent to every window or to one label.
struct EventTarget {
  bool any = true;
  std::string label;  // when !any

  static EventTarget all() { return {}; }
  static EventTarget labelled(std::string label) { return {false, std::move(label)}; }
  // {kind: "Any"} or {kind: "AnyLabel" | "Window" | "Webview" | "WebviewWindow", label}; a plain
  // text is a label. None for anything else.
  static std::optional<EventTarget> from_json(const Json& j);
};

// Event names the pages may use: letters, digits, "-", "/", ":" and "_".
bool is_valid_event_name(std::string_view name);

class ListenerRegistry {
 public:
  struct Hit {
    std::int64_t callback;
    std::uint32_t event_id;
  };

  // Subscribes the page callback of `window`; answers the subscription's event id.
  std::uint32_t listen(std::string event, EventTarget target, std::int64_t callback, std::string window);
  // Removes one subscription; an unknown id is ignored.
  void unlisten(std::string_view event, std::uint32_t event_id);
  // Drops every subscription of the pages of one window (its page was reloaded).
  void forget_window(std::string_view window);
  // The subscriptions that hear `event` sent to `window` (empty: every window), in subscription order.
  std::vector<Hit> match(std::string_view event, std::string_view window) const;
  std::size_t size() const;

 private:
  struct Listener {
    std::string event;
    EventTarget target;
    std::int64_t callback;
    std::uint32_t id;
    std::string window;
  };
  mutable std::mutex mu_;
  std::vector<Listener> listeners_;
  std::uint32_t next_id_ = 0;
};

}  // namespace calderix
