/*
 * Sorts the URLs the desktop hands over and parks the accepted ones in slots the pages read. The
 * App overload finds both slots and the shell, then the main overload picks a slot by scheme. A
 * program link is stored before its signal goes out, because "app-link" carries no payload and the
 * page has to take the link from the slot.
 */
#include "desktop/app_links.hpp"

#include <utility>

#include "dispatch/app.hpp"
#include "core/codec/codec.hpp"
#include "desktop/s3_links.hpp"
#include "shell/shell.hpp"
#include "desktop/web_url.hpp"

namespace calderix::desktop {

void PendingAppLink::store(AppLink link) {
  std::lock_guard lock(mu_);
  link_ = std::move(link);
}

// Reading and clearing happen under one lock, so two callers cannot both get the same link.
std::optional<AppLink> PendingAppLink::take() {
  std::lock_guard lock(mu_);
  return std::exchange(link_, std::nullopt);
}

void handle_opened_urls(Shell& shell, LinkSlots slots, const std::vector<std::string>& urls,
                        bool main_window_exists) {
  auto bring_forward = [&] {
    shell.window_op(kMainWindow, WindowOp::Show);
    shell.window_op(kMainWindow, WindowOp::Unminimize);
    shell.window_op(kMainWindow, WindowOp::Focus);
  };
  for (const auto& text : urls) {
    auto url = parse_web_url(text);
    if (!url) continue;
    if (url->scheme == "calderix") {
      auto link = parse_app_link(*url);
      if (!link) continue;  // a refused program link is never read as an S3 link
      // Two program links in one call leave the second in the slot but emit two signals, so a
      // later take can answer none.
      slots.app_link.store(std::move(*link));
      if (main_window_exists) bring_forward();
      shell.emit("app-link", nullptr);
      continue;
    }
    auto accepted = slots.s3_link.accept(url->serialize());
    if (!accepted || !main_window_exists) continue;
    bring_forward();
    shell.emit("open-s3-uri", codec::write(*accepted));
  }
}

void handle_opened_urls(App& app, const std::vector<std::string>& urls) {
  auto* app_link = app.state<PendingAppLink>();
  auto* s3_link = app.state<S3LinkState>();
  if (!app_link || !s3_link) return;  // before start-up registered the slots
  handle_opened_urls(app.shell(), LinkSlots{*app_link, *s3_link}, urls);
}

void add_link_states(App& app) {
  app.emplace_state<S3LinkState>();
  app.emplace_state<PendingAppLink>();
}

}  // namespace calderix::desktop
