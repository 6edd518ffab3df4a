// The arguments records of the shell's own plugin commands ("plugin:<plugin>|<command>"), read
// like a program command's (shell/call_args.hpp). Event targets stay JSON: EventTarget reads
// both of their forms (a label, or an object with its kind).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/codec/describe.hpp"
#include "core/json/json.hpp"

namespace calderix::shell {

// plugin:event|listen
struct ListenArgs {
  std::string event;
  std::optional<Json> target;
  std::int64_t handler = 0;  // the page's callback number
};
// plugin:event|unlisten
struct UnlistenArgs {
  std::string event;
  std::uint32_t event_id = 0;
};
// plugin:event|emit and plugin:event|emit_to (which names its target)
struct EmitArgs {
  std::string event;
  std::optional<Json> target;
  std::optional<Json> payload;
};
// plugin:dialog|message and plugin:dialog|confirm
struct MessageDialogArgs {
  std::string message;
  std::optional<std::string> title;
  std::optional<std::string> kind;  // "info" (also any other word), "warning" or "error"
  std::optional<std::string> ok_label;
  std::optional<std::string> ok_button_label;
  std::optional<std::string> cancel_label;
  std::optional<std::string> cancel_button_label;
};
struct FileFilterArgs {
  std::optional<std::string> name;
  std::optional<std::vector<std::string>> extensions;
};
struct FileDialogOptions {
  std::optional<bool> directory;
  std::optional<bool> multiple;
  std::optional<std::string> title;
  std::optional<std::string> default_path;
  std::optional<std::vector<FileFilterArgs>> filters;
};
// plugin:dialog|open and plugin:dialog|save
struct FileDialogArgs {
  std::optional<FileDialogOptions> options;
};
// plugin:clipboard-manager|write_text
struct WriteTextArgs {
  std::string text;
};
// The window plugin commands: the window they name, else the calling one.
struct WindowArgs {
  std::optional<std::string> label;
};
// plugin:webview|set_webview_zoom
struct ZoomArgs {
  double value = 1.0;
  std::optional<std::string> label;
};
// plugin:process|exit
struct ExitArgs {
  std::optional<std::int32_t> code;
};

}  // namespace calderix::shell

CALDERIX_RECORD(calderix::shell::ListenArgs, "ListenArgs", false,
                required("event", &A::event), optional("target", &A::target),
                required("handler", &A::handler));
CALDERIX_RECORD(calderix::shell::UnlistenArgs, "UnlistenArgs", false,
                required("event", &A::event), required("eventId", &A::event_id));
CALDERIX_RECORD(calderix::shell::EmitArgs, "EmitArgs", false,
                required("event", &A::event), optional("target", &A::target),
                optional("payload", &A::payload));
CALDERIX_RECORD(calderix::shell::MessageDialogArgs, "MessageDialogArgs", false,
                required("message", &A::message), optional("title", &A::title),
                optional("kind", &A::kind), optional("okLabel", &A::ok_label),
                optional("okButtonLabel", &A::ok_button_label), optional("cancelLabel", &A::cancel_label),
                optional("cancelButtonLabel", &A::cancel_button_label));
CALDERIX_RECORD(calderix::shell::FileFilterArgs, "FileFilterArgs", false,
                optional("name", &A::name), optional("extensions", &A::extensions));
CALDERIX_RECORD(calderix::shell::FileDialogOptions, "FileDialogOptions", false,
                optional("directory", &A::directory), optional("multiple", &A::multiple),
                optional("title", &A::title), optional("defaultPath", &A::default_path),
                optional("filters", &A::filters));
CALDERIX_RECORD(calderix::shell::FileDialogArgs, "FileDialogArgs", false, optional("options", &A::options));
CALDERIX_RECORD(calderix::shell::WriteTextArgs, "WriteTextArgs", false, required("text", &A::text));
CALDERIX_RECORD(calderix::shell::WindowArgs, "WindowArgs", false, optional("label", &A::label));
CALDERIX_RECORD(calderix::shell::ZoomArgs, "ZoomArgs", false,
                required("value", &A::value), optional("label", &A::label));
CALDERIX_RECORD(calderix::shell::ExitArgs, "ExitArgs", false, optional("code", &A::code));
