/*
 * Admits a page's call, runs it and sends answers, events and channel items back.
 * PageBridge::handle checks the window, the origin and the allow list in that order, then sends
 * "plugin:" names to run_plugin and the others to the dispatcher. run_plugin prefers a handler
 * added with add_plugin over the built-in table, whose entries read their arguments, act on the
 * shell or the listeners and answer through the reply. Events and channel items do not use the
 * reply: they are queued in the outbox under a callback number. The map of added handlers has its
 * own mutex.
 */
#include "shell/bridge.hpp"

#include <functional>
#include <unordered_map>

#include "core/errors.hpp"
#include "core/app_identity.hpp"

#include "shell/allow_list.hpp"
#include "shell/call_args.hpp"
#include "shell/plugin_args.hpp"

namespace calderix {

bool command_allowed(std::string_view name) { return shell::is_allowed(name); }

namespace {

// Holds references only and lives just for the duration of the handler's call. A callback that
// runs later must copy what it needs, as the dialog entries copy reply.
struct PluginCall {
  Shell& shell;
  PageBridge& bridge;
  const CallSource& source;
  const std::string& cmd;
  const Json& args;
  const ReplyHandle& reply;

  // The call's arguments record; refuses as a program command's arguments are refused.
  template <class Args>
  Args read() const {
    return shell::read_call_arguments<Args>(cmd, std::optional<Json>(args));
  }
  // Never returns, which is why target() can dereference its optional right after calling it.
  [[noreturn]] void bad_arg(std::string_view key, std::string_view want) const {
    throw UserError(fmt::format("invalid args `{}` for command `{}`: expected {}", key, cmd, want));
  }
  // The window an operation names, else the calling window.
  std::string label_or_caller(const std::optional<std::string>& label) const { return label.value_or(source.window); }
  // An event target argument (absent or null: every window).
  EventTarget target(const std::optional<Json>& value) const {
    auto target = EventTarget::from_json(value.value_or(Json()));
    if (!target) bad_arg("target", "an event target");
    return *target;
  }
};

using PluginFn = std::function<void(const PluginCall&)>;

// An event name the pages may use.
const std::string& checked_event_name(const std::string& event) {
  // Returns the reference it was given, so the caller's string has to outlive the result; the
  // handlers keep it in their local arguments record.
  if (!is_valid_event_name(event))
    throw UserError("Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
  return event;
}

// An absent or unknown kind falls through to Info, since an empty optional equals neither word.
DialogKind dialog_kind(const std::optional<std::string>& kind) {
  if (kind == "warning") return DialogKind::Warning;
  if (kind == "error") return DialogKind::Error;
  return DialogKind::Info;
}

MessageDialog message_dialog_of(const PluginCall& c, bool confirm) {
  const auto a = c.read<shell::MessageDialogArgs>();
  MessageDialog d;
  d.message = a.message;
  d.title = a.title.value_or(std::string(kProductName));
  d.kind = dialog_kind(a.kind);
  d.confirm = confirm;
  // Two spellings of each label are accepted and the first one present wins: ok_label "Yes" with
  // ok_button_label "OK" gives "Yes". With neither, the label is empty.
  d.ok_label = a.ok_label.value_or(a.ok_button_label.value_or(""));
  d.cancel_label = a.cancel_label.value_or(a.cancel_button_label.value_or(""));
  return d;
}

FileDialog file_dialog_of(const PluginCall& c, bool save) {
  FileDialog d;
  d.save = save;
  const auto options = c.read<shell::FileDialogArgs>().options;
  if (!options) return d;
  const auto& o = *options;
  // A save dialog names one file, so directory and multiple are ignored there: multiple true with
  // save true still gives false.
  d.directory = !save && o.directory.value_or(false);
  d.multiple = !save && o.multiple.value_or(false);
  d.title = o.title.value_or("");
  d.default_path = o.default_path.value_or("");
  for (const auto& f : o.filters.value_or(std::vector<shell::FileFilterArgs>{})) {
    d.filters.push_back(FileFilter{f.name.value_or(""), f.extensions.value_or(std::vector<std::string>{})});
  }
  return d;
}

void window_op(const PluginCall& c, WindowOp op) {
  c.shell.window_op(c.label_or_caller(c.read<shell::WindowArgs>().label), op);
  c.reply.resolve(nullptr);
}

// Built once, on first use, and shared by all bridges. The entries capture nothing; the shell, the
// bridge and the call reach them through PluginCall.
const std::unordered_map<std::string, PluginFn>& plugin_table() {
  static const std::unordered_map<std::string, PluginFn> table = {
      {"plugin:app|version", [](const PluginCall& c) { c.reply.resolve(std::string(kAppVersion)); }},
      {"plugin:event|listen",
       [](const PluginCall& c) {
         const auto a = c.read<shell::ListenArgs>();
         const std::string& event = checked_event_name(a.event);
         // Registers under the calling window's label, whatever the target is, so that page_loaded
         // can drop the subscription with its page. The resolved value is what the page later
         // needs for unlisten.
         c.reply.resolve(c.bridge.listeners().listen(event, c.target(a.target), a.handler, c.source.window));
       }},
      {"plugin:event|unlisten",
       [](const PluginCall& c) {
         const auto a = c.read<shell::UnlistenArgs>();
         c.bridge.listeners().unlisten(a.event, a.event_id);
         c.reply.resolve(nullptr);
       }},
      {"plugin:event|emit",
       [](const PluginCall& c) {
         const auto a = c.read<shell::EmitArgs>();
         c.bridge.emit(checked_event_name(a.event), a.payload.value_or(Json()));
         c.reply.resolve(nullptr);
       }},
      {"plugin:event|emit_to",
       [](const PluginCall& c) {
         const auto a = c.read<shell::EmitArgs>();
         const std::string& event = checked_event_name(a.event);
         const EventTarget target = c.target(a.target);
         // An empty window name means every window to emit, so a target of any is turned into an
         // empty view.
         c.bridge.emit(event, a.payload.value_or(Json()), target.any ? std::string_view{} : target.label);
         c.reply.resolve(nullptr);
       }},
      {"plugin:dialog|message",
       [](const PluginCall& c) {
         // The answer waits until the dialog closes, when the PluginCall is gone, hence the copy
         // of reply. The button pressed does not matter here, unlike in confirm.
         c.shell.message_dialog(message_dialog_of(c, false), [reply = c.reply](bool) { reply.resolve(nullptr); });
       }},
      {"plugin:dialog|confirm",
       [](const PluginCall& c) {
         c.shell.message_dialog(message_dialog_of(c, true), [reply = c.reply](bool ok) { reply.resolve(ok); });
       }},
      {"plugin:dialog|open",
       [](const PluginCall& c) {
         FileDialog d = file_dialog_of(c, false);
         // Taken out before the call so that the callback does not depend on d, which ends with
         // this handler.
         const bool multiple = d.multiple;
         c.shell.file_dialog(d, [reply = c.reply, multiple](std::optional<std::vector<std::string>> paths) {
           // Cancelling resolves with null and is not an error. With multiple the page gets an
           // array even for one file (["/a"]), without it the bare string "/a".
           if (!paths || paths->empty()) return reply.resolve(nullptr);
           if (multiple) return reply.resolve(Json(*paths));
           reply.resolve(paths->front());
         });
       }},
      {"plugin:dialog|save",
       [](const PluginCall& c) {
         c.shell.file_dialog(file_dialog_of(c, true), [reply = c.reply](std::optional<std::vector<std::string>> paths) {
           if (!paths || paths->empty()) return reply.resolve(nullptr);
           reply.resolve(paths->front());
         });
       }},
      {"plugin:clipboard-manager|write_text",
       [](const PluginCall& c) {
         c.shell.set_clipboard_text(c.read<shell::WriteTextArgs>().text);
         c.reply.resolve(nullptr);
       }},
      {"plugin:webview|set_webview_zoom",
       [](const PluginCall& c) {
         const auto a = c.read<shell::ZoomArgs>();
         // Written as a negated range so that NaN, which fails both comparisons, is refused too.
         // 10 passes and 0 does not.
         if (!(a.value > 0.0 && a.value <= 10.0)) c.bad_arg("value", "a zoom factor above 0 and at most 10");
         // The page applies the factor to its own content when the host did not scale it.
         const bool native = c.shell.set_zoom(c.label_or_caller(a.label), a.value);
         c.reply.resolve(Json{{"native", native}});
       }},
      {"plugin:window|show", [](const PluginCall& c) { window_op(c, WindowOp::Show); }},
      {"plugin:window|hide", [](const PluginCall& c) { window_op(c, WindowOp::Hide); }},
      {"plugin:window|set_focus", [](const PluginCall& c) { window_op(c, WindowOp::Focus); }},
      {"plugin:window|unminimize", [](const PluginCall& c) { window_op(c, WindowOp::Unminimize); }},
      {"plugin:window|start_dragging", [](const PluginCall& c) { window_op(c, WindowOp::StartDragging); }},
      {"plugin:window|toggle_maximize", [](const PluginCall& c) { window_op(c, WindowOp::ToggleMaximize); }},
      {"plugin:window|internal_toggle_maximize",
       [](const PluginCall& c) { window_op(c, WindowOp::ToggleMaximize); }},
      {"plugin:process|exit",
       [](const PluginCall& c) {
         const int exit_code = c.read<shell::ExitArgs>().code.value_or(0);
         // Answers first, because nothing after exit can be counted on to run; restart keeps the
         // same order.
         c.reply.resolve(nullptr);
         c.shell.exit(exit_code);
       }},
      {"plugin:process|restart",
       [](const PluginCall& c) {
         c.reply.resolve(nullptr);
         c.shell.restart();
       }},
      // The shell keeps no page resources of its own; a handle that is gone is closed already.
      {"plugin:resources|close", [](const PluginCall& c) { c.reply.resolve(nullptr); }},
  };
  return table;
}

}  // namespace

PageBridge::PageBridge(Shell& shell, Outbox::Post post, Outbox::Deliver deliver)
    : shell_(shell), outbox_(std::move(post), std::move(deliver)) {}

// Each refusal returns at once, so nothing is run for a call that fails a check. Past the checks,
// the reply belongs to the plugin handler or to the dispatcher.
void PageBridge::handle(const CallSource& source, std::string cmd, std::optional<Json> args, ReplyHandle reply) {
  if (source.window != kMainWindow) {
    return reply.reject(fmt::format("{} not allowed on window \"{}\"", cmd, source.window));
  }
  if (!source.app_origin) return reply.reject(fmt::format("{} not allowed from this origin", cmd));
  // Comes before the split into plugin and program commands, so a handler registered with
  // add_plugin is still unreachable until its name is in the command table.
  if (!command_allowed(cmd)) return reply.reject(fmt::format("{} not allowed. Command not found", cmd));

  if (cmd.starts_with("plugin:")) {
    try {
      // A raw byte payload has no arguments object and reaches the plugin as {}. Exceptions thrown
      // before the handler returns become a rejection here, which lets the handlers throw
      // UserError for bad arguments.
      run_plugin(source, cmd, args ? *args : Json::object(), reply);
    } catch (const UserError& e) {
      reply.reject(e.what());
    } catch (const std::exception& e) {
      reply.reject(e.what());
    }
    return;
  }

  CommandCall call;
  call.name = std::move(cmd);
  call.args = std::move(args);
  call.window = source.window;
  // Ties the call to the page loaded now, so that page_loaded can stop its work when that page
  // goes.
  call.page = shell_.page_work().current(source.window);
  call.reply = std::move(reply);
  // A call the dispatcher does not take comes back as it went.
  if (!dispatcher_ || !dispatcher_->dispatch(std::move(call))) {
    // cmd and reply were moved into call above, so the rejection has to use call's own members,
    // also when no dispatcher is set.
    call.reply.reject(fmt::format("command {} not found", call.name));
  }
}

// Works by window label, so it has to run before the new page subscribes; later it would drop the
// new page's listeners as well. Closing a page takes the same path.
void PageBridge::page_loaded(std::string_view window) {
  listeners_.forget_window(window);
  shell_.page_work().page_gone(window);
}

void PageBridge::add_plugin(std::string cmd, PluginHandler handler) {
  std::lock_guard lock(plugins_mu_);
  // A second handler for the same name replaces the first.
  plugins_[std::move(cmd)] = std::move(handler);
}

void PageBridge::run_plugin(const CallSource& source, const std::string& cmd, const Json& args,
                            const ReplyHandle& reply) {
  // The handler is copied under the lock and called after its release. Called inside, a handler
  // that itself uses add_plugin would deadlock, and a slow one would hold up the other plugin
  // calls.
  PluginHandler added;
  {
    std::lock_guard lock(plugins_mu_);
    if (auto it = plugins_.find(cmd); it != plugins_.end()) added = it->second;
  }
  // Tested before the built-in table, so an added handler overrides a built-in command of the same
  // name. An empty function counts as none.
  if (added) return added(source, args, reply);
  const auto& table = plugin_table();
  auto it = table.find(cmd);
  if (it == table.end()) return reply.reject(fmt::format("{} is not supported", cmd));
  it->second(PluginCall{shell_, *this, source, cmd, args, reply});
}

void PageBridge::emit(std::string_view event, const Json& payload, std::string_view window) {
  // Queues one delivery per matching subscription, each with its own id and a copy of the payload:
  // two listeners for one event in the same window receive two messages. Without a match nothing
  // is queued.
  for (const auto& hit : listeners_.match(event, window)) {
    Json e = Json::object();
    e["event"] = event;
    e["id"] = hit.event_id;
    e["payload"] = payload;
    outbox_.push(hit.callback, std::move(e));
  }
}

Channel PageBridge::open_channel(std::string_view ref) {
  auto id = parse_channel_ref(ref);
  // Text that is no channel reference gives an invalid channel and no exception, so the caller has
  // to check the result.
  if (!id) return {};
  // The channel shares the outbox, so a task may keep it past the bridge's end.
  return Channel(*id, [outbox = outbox_](std::int64_t callback, Json item) mutable {
    outbox.push(callback, std::move(item));
  });
}

}  // namespace calderix
