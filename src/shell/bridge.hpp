// The page bridge, the same for every host: admits a page's call, routes it to the program's
// commands or to the shell's own plugin table, and carries events and channel messages back
// to the pages in batches. Hosts (the WebKit view, the headless WebSocket) only move text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <mutex>

#include "core/json/json.hpp"
#include "shell/page_call.hpp"
#include "shell/channel.hpp"
#include "shell/listener_registry.hpp"
#include "shell/outbox.hpp"
#include "shell/shell.hpp"

namespace calderix {

// Where a call came from, as the host established it.
struct CallSource {
  std::string window;       // label of the calling window
  bool app_origin = false;  // the main frame of a page the program served itself
};

// Whether the allow list admits a command name (a bare program command or "plugin:<p>|<c>").
bool command_allowed(std::string_view name);

class PageBridge {
 public:
  // shell: carries out the plugin operations (windows, dialogs, clipboard, exit).
  // post/deliver: the host's loop and its way of handing a batch of deliveries to the pages.
  PageBridge(Shell& shell, Outbox::Post post, Outbox::Deliver deliver);

  // A shell plugin command served outside the built-in table (for example "plugin:updater|check").
  // The handler answers through the reply, on any thread; an exception it throws rejects the call.
  using PluginHandler = std::function<void(const CallSource& source, const Json& args, ReplyHandle reply)>;
  void add_plugin(std::string cmd, PluginHandler handler);

  // The program's commands; until set, every program command answers as not found.
  void set_dispatcher(CommandDispatcher* dispatcher) { dispatcher_ = dispatcher; }

  // Takes one call; answers it through reply exactly once (possibly later, on another thread).
  // args: the arguments object, or none for a raw byte payload.
  void handle(const CallSource& source, std::string cmd, std::optional<Json> args, ReplyHandle reply);

  // Sends an event to the subscriptions that hear it (window empty: every window).
  void emit(std::string_view event, const Json& payload, std::string_view window = {});

  // The channel named by a "__CHANNEL__:<n>" argument; an invalid channel for any other text.
  Channel open_channel(std::string_view ref);

  // The page of `window` was (re)loaded, or its connection closed: its old subscriptions are
  // gone with it, and the work it owned is stopped.
  void page_loaded(std::string_view window);
  void page_closed(std::string_view window) { page_loaded(window); }

  // Sends queued deliveries at once (they also go out on the host's next loop turn).
  void flush() { outbox_.flush(); }

  ListenerRegistry& listeners() { return listeners_; }

 private:
  void run_plugin(const CallSource& source, const std::string& cmd, const Json& args, const ReplyHandle& reply);

  Shell& shell_;
  CommandDispatcher* dispatcher_ = nullptr;
  std::mutex plugins_mu_;
  std::unordered_map<std::string, PluginHandler> plugins_;  // guarded by plugins_mu_
  ListenerRegistry listeners_;
  Outbox outbox_;
};

}  // namespace calderix
