#include "shell/bridge.hpp"

#include <functional>
#include <unordered_map>

#include "core/errors.hpp"
#include "shell/app_identity.hpp"

#include "shell/allow_list.hpp"

namespace calderix {

bool command_allowed(std::string_view name) { return shell::is_allowed(name); }

namespace {

struct PluginCall {
  Shell& shell;
  PageBridge& bridge;
  const CallSource& source;
  const std::string& cmd;
  const Json& args;
  const ReplyHandle& reply;

  [[noreturn]] void bad_arg(std::string_view key, std::string_view want) const {
    throw UserError(fmt::format("invalid args `{}` for command `{}`: expected {}", key, cmd, want));
  }
  const Json* find(std::string_view key) const {
    if (!args.is_object()) return nullptr;
    auto it = args.find(key);
    return it == args.end() || it->is_null() ? nullptr : &*it;
  }
  // The "event" argument, which must be a valid event name.
  std::string event_name() const {
    std::string event = text("event");
    if (!is_valid_event_name(event))
      throw UserError("Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
    return event;
  }

  std::string text(std::string_view key) const {
    const Json* v = find(key);
    if (!v || !v->is_string()) bad_arg(key, "a string");
    return v->get<std::string>();
  }
  std::string text_or(std::string_view key, std::string fallback) const {
    const Json* v = find(key);
    if (!v) return fallback;
    if (!v->is_string()) bad_arg(key, "a string");
    return v->get<std::string>();
  }
  // The window an operation names: its "label" argument, else the calling window.
  std::string label() const { return text_or("label", source.window); }
};

using PluginFn = std::function<void(const PluginCall&)>;

DialogKind dialog_kind(const std::string& kind) {
  if (kind == "warning") return DialogKind::Warning;
  if (kind == "error") return DialogKind::Error;
  return DialogKind::Info;
}

MessageDialog message_dialog_of(const PluginCall& c, bool confirm) {
  MessageDialog d;
  d.message = c.text("message");
  d.title = c.text_or("title", std::string(kProductName));
  d.kind = dialog_kind(c.text_or("kind", "info"));
  d.confirm = confirm;
  d.ok_label = c.text_or("okLabel", c.text_or("okButtonLabel", ""));
  d.cancel_label = c.text_or("cancelLabel", c.text_or("cancelButtonLabel", ""));
  return d;
}

FileDialog file_dialog_of(const PluginCall& c, bool save) {
  FileDialog d;
  d.save = save;
  const Json* options = c.find("options");
  if (!options) return d;
  if (!options->is_object()) c.bad_arg("options", "an object");
  const Json& o = *options;
  auto flag = [&](const char* key) { return o.contains(key) && o[key].is_boolean() && o[key].get<bool>(); };
  auto text = [&](const char* key) {
    return o.contains(key) && o[key].is_string() ? o[key].get<std::string>() : std::string();
  };
  d.directory = !save && flag("directory");
  d.multiple = !save && flag("multiple");
  d.title = text("title");
  d.default_path = text("defaultPath");
  if (o.contains("filters") && o["filters"].is_array()) {
    for (const auto& f : o["filters"]) {
      if (!f.is_object()) continue;
      FileFilter filter;
      if (f.contains("name") && f["name"].is_string()) filter.name = f["name"].get<std::string>();
      if (f.contains("extensions") && f["extensions"].is_array())
        for (const auto& e : f["extensions"])
          if (e.is_string()) filter.extensions.push_back(e.get<std::string>());
      d.filters.push_back(std::move(filter));
    }
  }
  return d;
}

void window_op(const PluginCall& c, WindowOp op) {
  c.shell.window_op(c.label(), op);
  c.reply.resolve(nullptr);
}

const std::unordered_map<std::string, PluginFn>& plugin_table() {
  static const std::unordered_map<std::string, PluginFn> table = {
      {"plugin:app|version", [](const PluginCall& c) { c.reply.resolve(std::string(kAppVersion)); }},
      {"plugin:event|listen",
       [](const PluginCall& c) {
         const std::string event = c.event_name();
         const Json* target_json = c.find("target");
         auto target = EventTarget::from_json(target_json ? *target_json : Json());
         if (!target) c.bad_arg("target", "an event target");
         const Json* handler = c.find("handler");
         if (!handler || !handler->is_number_integer()) c.bad_arg("handler", "a callback number");
         c.reply.resolve(c.bridge.listeners().listen(event, *target, handler->get<std::int64_t>(), c.source.window));
       }},
      {"plugin:event|unlisten",
       [](const PluginCall& c) {
         const std::string event = c.text("event");
         const Json* id = c.find("eventId");
         if (!id || !id->is_number_unsigned()) c.bad_arg("eventId", "an event id");
         c.bridge.listeners().unlisten(event, id->get<std::uint32_t>());
         c.reply.resolve(nullptr);
       }},
      {"plugin:event|emit",
       [](const PluginCall& c) {
         const std::string event = c.event_name();
         const Json* payload = c.find("payload");
         c.bridge.emit(event, payload ? *payload : Json());
         c.reply.resolve(nullptr);
       }},
      {"plugin:event|emit_to",
       [](const PluginCall& c) {
         const std::string event = c.event_name();
         const Json* target_json = c.find("target");
         auto target = EventTarget::from_json(target_json ? *target_json : Json());
         if (!target) c.bad_arg("target", "an event target");
         const Json* payload = c.find("payload");
         c.bridge.emit(event, payload ? *payload : Json(), target->any ? std::string_view{} : target->label);
         c.reply.resolve(nullptr);
       }},
      {"plugin:dialog|message",
       [](const PluginCall& c) {
         c.shell.message_dialog(message_dialog_of(c, false), [reply = c.reply](bool) { reply.resolve(nullptr); });
       }},
      {"plugin:dialog|confirm",
       [](const PluginCall& c) {
         c.shell.message_dialog(message_dialog_of(c, true), [reply = c.reply](bool ok) { reply.resolve(ok); });
       }},
      {"plugin:dialog|open",
       [](const PluginCall& c) {
         FileDialog d = file_dialog_of(c, false);
         const bool multiple = d.multiple;
         c.shell.file_dialog(d, [reply = c.reply, multiple](std::optional<std::vector<std::string>> paths) {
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
         c.shell.set_clipboard_text(c.text("text"));
         c.reply.resolve(nullptr);
       }},
      {"plugin:webview|set_webview_zoom",
       [](const PluginCall& c) {
         const Json* value = c.find("value");
         if (!value || !value->is_number()) c.bad_arg("value", "a number");
         const double factor = value->get<double>();
         if (!(factor > 0.0 && factor <= 10.0)) c.bad_arg("value", "a zoom factor above 0 and at most 10");
         c.shell.set_zoom(c.label(), factor);
         c.reply.resolve(nullptr);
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
         const Json* code = c.find("code");
         if (code && !code->is_number_integer()) c.bad_arg("code", "an integer");
         const int exit_code = code ? code->get<int>() : 0;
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

void PageBridge::handle(const CallSource& source, const std::string& cmd, std::optional<Json> args,
                        ReplyHandle reply) {
  if (source.window != kMainWindow) {
    return reply.reject(fmt::format("{} not allowed on window \"{}\"", cmd, source.window));
  }
  if (!source.app_origin) return reply.reject(fmt::format("{} not allowed from this origin", cmd));
  if (!command_allowed(cmd)) return reply.reject(fmt::format("{} not allowed. Command not found", cmd));

  if (cmd.starts_with("plugin:")) {
    try {
      run_plugin(source, cmd, args ? *args : Json::object(), reply);
    } catch (const UserError& e) {
      reply.reject(e.what());
    } catch (const std::exception& e) {
      reply.reject(e.what());
    }
    return;
  }

  CommandCall call;
  call.name = cmd;
  call.args = std::move(args);
  call.window = source.window;
  call.reply = reply;
  if (!dispatcher_ || !dispatcher_->dispatch(std::move(call))) {
    reply.reject(fmt::format("command {} not found", cmd));
  }
}

void PageBridge::add_plugin(std::string cmd, PluginHandler handler) {
  std::lock_guard lock(plugins_mu_);
  plugins_[std::move(cmd)] = std::move(handler);
}

void PageBridge::run_plugin(const CallSource& source, const std::string& cmd, const Json& args,
                            const ReplyHandle& reply) {
  PluginHandler added;
  {
    std::lock_guard lock(plugins_mu_);
    if (auto it = plugins_.find(cmd); it != plugins_.end()) added = it->second;
  }
  if (added) return added(source, args, reply);
  const auto& table = plugin_table();
  auto it = table.find(cmd);
  if (it == table.end()) return reply.reject(fmt::format("{} is not supported", cmd));
  it->second(PluginCall{shell_, *this, source, cmd, args, reply});
}

void PageBridge::emit(std::string_view event, const Json& payload, std::string_view window) {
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
  if (!id) return {};
  // The channel shares the outbox, so a task may keep it past the bridge's end.
  return Channel(*id, [outbox = outbox_](std::int64_t callback, Json item) mutable {
    outbox.push(callback, std::move(item));
  });
}

}  // namespace calderix
