// The tunnel commands as the pages call them, on the one TunnelManager of the App.
#include <algorithm>
#include <cstdlib>
#include <optional>

#include "core/errors.hpp"
#include "desktop/menu_bar.hpp"
#include "dispatch/module.hpp"
#include "dispatch/no_args.hpp"
#include "tunnels/local_access.hpp"
#include "tunnels/tunnel_manager.hpp"
#include "tunnels/tunnel_detect.hpp"
#include "tunnels/tunnel_start.hpp"
#include "tunnels/tunnel_test.hpp"

namespace calderix::tunnels {
namespace {

using dispatch::CommandContext;

struct TunnelArgs {
  SavedTunnel tunnel;
};
struct IdArgs {
  std::string id;
};
struct DetectArgs {
  DetectRequest request;
};
struct MaxArgs {
  std::uint64_t max = 0;
};

}  // namespace
}  // namespace calderix::tunnels

CALDERIX_RECORD(calderix::tunnels::TunnelArgs, "TunnelArgs", false, required("tunnel", &A::tunnel));
CALDERIX_RECORD(calderix::tunnels::IdArgs, "IdArgs", false, required("id", &A::id));
CALDERIX_RECORD(calderix::tunnels::DetectArgs, "DetectArgs", false, required("request", &A::request));
CALDERIX_RECORD(calderix::tunnels::MaxArgs, "MaxArgs", false, required("max", &A::max));

namespace calderix::tunnels {
namespace {

TunnelManager& manager_of(CommandContext& ctx) { return ctx.state<TunnelManager>("manager"); }

Json answer(std::variant<Json, std::string> result) {
  if (auto* refusal = std::get_if<std::string>(&result)) throw UserError(*refusal);
  return std::get<Json>(std::move(result));
}

Json list_tunnels(const dispatch::NoArgs&, CommandContext& ctx) { return manager_of(ctx).snapshot_json(); }

Task<Json> save_tunnel(const TunnelArgs& a, CommandContext& ctx) {
  co_return answer(manager_of(ctx).save_definition(a.tunnel));
}

Task<Json> delete_tunnel(const IdArgs& a, CommandContext& ctx) {
  auto& manager = manager_of(ctx);
  co_await stop_running_tunnel(manager, a.id);
  co_return answer(manager.remove(a.id));
}

Task<Json> stop_tunnel(const IdArgs& a, CommandContext& ctx) {
  auto& manager = manager_of(ctx);
  co_await stop_running_tunnel(manager, a.id);
  co_return manager.snapshot_json();
}

Task<Json> start_tunnel(const IdArgs& a, CommandContext& ctx) {
  co_return answer(co_await start_saved_tunnel(manager_of(ctx).shared_from_this(), a.id));
}

Task<Json> reconnect_tunnel(const IdArgs& a, CommandContext& ctx) {
  auto manager = manager_of(ctx).shared_from_this();
  co_await stop_running_tunnel(*manager, a.id);
  co_return answer(co_await start_saved_tunnel(manager, a.id));
}

Task<Json> test_tunnel_command(const TunnelArgs& a, CommandContext& ctx) {
  co_return answer(co_await test_tunnel(manager_of(ctx).shared_from_this(), a.tunnel));
}

Task<Json> detect_candidates(const DetectArgs& a, CommandContext&) { co_return co_await detect_tunnel_candidates(a.request); }

Task<Json> local_setup(const IdArgs& a, CommandContext& ctx) {
  co_return answer(co_await tunnel_local_setup(manager_of(ctx).shared_from_this(), a.id));
}

Json set_tunnel_max_sessions(const MaxArgs& a, CommandContext& ctx) {
  return answer(manager_of(ctx).set_max_sessions(a.max));
}

// Page flows run the idle stop and the gap watchdog in a few seconds instead of ten minutes and
// three: CALDERIX_TEST_TUNNEL_IDLE_MS and CALDERIX_TEST_TUNNEL_GAP_MS, in milliseconds.
void scale_timings_for_tests(TunnelManager& manager) {
  const auto millis = [](const char* name) -> std::optional<std::chrono::milliseconds> {
    const char* v = std::getenv(name);
    if (!v || !*v) return std::nullopt;
    char* end = nullptr;
    const long n = std::strtol(v, &end, 10);
    if (*end != '\0' || n <= 0) return std::nullopt;
    return std::chrono::milliseconds(n);
  };
  TunnelTimings t = manager.timings();
  if (const auto idle = millis("CALDERIX_TEST_TUNNEL_IDLE_MS")) {
    t.idle_limit = *idle;
    t.watchdog_tick = std::max(std::chrono::milliseconds(1), *idle / 4);
  }
  if (const auto gap = millis("CALDERIX_TEST_TUNNEL_GAP_MS")) t.session.gap_limit = *gap;
  manager.set_timings(t);
}

}  // namespace

void register_module(dispatch::Module& module) {
  dispatch::App& app = module.app();
  auto manager = load_tunnel_manager(app.data_dir(), [&app](const Json& snapshot) {
    app.shell().emit("tunnels-changed", snapshot);
    if (auto* tunnels = app.state<TunnelManager>()) desktop::refresh_tray(app, tunnels->snapshot());
  });
  app.add_state(manager);
  scale_timings_for_tests(*manager);
  if (auto* menu_bar = app.state<desktop::MenuBar>()) {
    std::weak_ptr<TunnelManager> weak = manager;
    desktop::MenuBar::Hooks hooks;
    hooks.snapshot = [weak] { return weak.lock() ? weak.lock()->snapshot() : TunnelsSnapshot{}; };
    hooks.tunnel_action = [&app, weak](const std::string& word, const std::string& id) {
      auto tunnels = weak.lock();
      if (!tunnels) return;
      app.runtime().spawn("menu-bar tunnel action",
                          tray_tunnel_action(
                              tunnels, word, id, [](const std::string& text) { desktop::menu_bar_notice().set(text); },
                              [&app, weak] {
                                if (auto m = weak.lock()) desktop::refresh_tray(app, m->snapshot());
                              }));
    };
    menu_bar->set_hooks(std::move(hooks));
  }
  app.runtime().spawn("tunnel watchdog", idle_tunnel_watchdog(manager));
  module.add("list_tunnels", &list_tunnels);
  module.add("save_tunnel", &save_tunnel);
  module.add("delete_tunnel", &delete_tunnel);
  module.add("stop_tunnel", &stop_tunnel);
  module.add("set_tunnel_max_sessions", &set_tunnel_max_sessions);
  module.add("start_tunnel", &start_tunnel);
  module.add("reconnect_tunnel", &reconnect_tunnel);
  module.add("tunnel_local_setup", &local_setup);
  module.add("test_tunnel", &test_tunnel_command);
  module.add("detect_tunnel_candidates", &detect_candidates);
}

}  // namespace calderix::tunnels
