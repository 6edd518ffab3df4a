/*
 * Keeps the page subscriptions in one mutex-guarded vector and finds those that hear an event.
 * match gives back callback and id pairs and runs nothing itself. A subscription's window is its
 * owner, which forget_window clears by, while its target label is what match filters on.
 */
#include "shell/listener_registry.hpp"

#include <algorithm>

namespace calderix {

std::optional<EventTarget> EventTarget::from_json(const Json& j) {
  if (j.is_null()) return all();
  if (j.is_string()) return labelled(j.get<std::string>());
  if (!j.is_object()) return std::nullopt;
  auto kind = j.find("kind");
  if (kind == j.end() || !kind->is_string()) return std::nullopt;
  const auto& k = kind->get_ref<const std::string&>();
  if (k == "Any") return all();
  // All four kinds end as the same label target, so {kind: "Window", label: "main"} hears what the
  // plain text "main" hears.
  if (k == "AnyLabel" || k == "Window" || k == "Webview" || k == "WebviewWindow") {
    auto label = j.find("label");
    if (label == j.end() || !label->is_string()) return std::nullopt;
    return labelled(label->get<std::string>());
  }
  return std::nullopt;
}

bool is_valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
           c == ':' || c == '_';
  });
}

std::uint32_t ListenerRegistry::listen(std::string event, EventTarget target, std::int64_t callback,
                                       std::string window) {
  std::lock_guard lock(mu_);
  // Raised before use, so the first id is 1; doing it under the lock keeps ids in step with the
  // vector's order.
  const std::uint32_t id = ++next_id_;
  listeners_.push_back({std::move(event), std::move(target), callback, id, std::move(window)});
  return id;
}

void ListenerRegistry::unlisten(std::string_view event, std::uint32_t event_id) {
  std::lock_guard lock(mu_);
  // Both must match: the right id under another event name removes nothing.
  std::erase_if(listeners_, [&](const Listener& l) { return l.id == event_id && l.event == event; });
}

void ListenerRegistry::forget_window(std::string_view window) {
  std::lock_guard lock(mu_);
  std::erase_if(listeners_, [&](const Listener& l) { return l.window == window; });
}

std::vector<ListenerRegistry::Hit> ListenerRegistry::match(std::string_view event, std::string_view window) const {
  std::vector<Hit> hits;
  std::lock_guard lock(mu_);
  for (const auto& l : listeners_) {
    if (l.event != event) continue;
    // An event sent to "main" skips a target labelled "settings"; one sent with an empty window
    // reaches both.
    if (!window.empty() && !l.target.any && l.target.label != window) continue;
    hits.push_back({l.callback, l.id});
  }
  return hits;
}

std::size_t ListenerRegistry::size() const {
  std::lock_guard lock(mu_);
  return listeners_.size();
}

}  // namespace calderix
