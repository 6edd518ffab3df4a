// The commands of the program's place on the desktop: its window, the data folder and the
// application log, the opened links, the menu-bar item, the login item, the application icon,
// the problem report and the quick-upload signal. Each is a plain function of its arguments
// record; src/desktop/desktop_module.cpp registers them.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "core/codec/describe.hpp"
#include "core/runtime.hpp"
#include "desktop/app_links.hpp"
#include "desktop/installed_program.hpp"
#include "desktop/s3_links.hpp"
#include "dispatch/no_args.hpp"

namespace calderix::dispatch {
class CommandContext;
}

namespace calderix::desktop {

using dispatch::CommandContext;
using dispatch::NoArgs;

struct LogClientEventArgs {
  std::string level;  // "warn" or "error"
  std::string message;
};
struct SetLoginItemArgs {
  bool enabled = false;
};
struct SetAppIconArgs {
  std::string variant;
};
struct SetMenuBarArgs {
  bool show = false;
};

// The data folder (created when missing).
std::string data_folder_path(const NoArgs&, CommandContext& ctx);
// How long the folder opener is watched for a failure before it counts as started.
inline constexpr std::chrono::milliseconds kFolderOpenerWatch{1500};
// Opens the data folder in the file manager and answers it. An opener that cannot start or ends
// at once with a failure (a desktop with no file manager) is logged and answers
// "Could not open the data folder ({reason}). It is {folder}.".
Task<std::string> reveal_data_folder(const NoArgs&, CommandContext& ctx);
// Why the menu-bar item the setting asks for is not shown ("the desktop has no place for a
// menu-bar item"), or none.
std::optional<std::string> menu_bar_problem(const NoArgs&, CommandContext& ctx);
// The running version, whether the program file was replaced under it (an upgrade) and the
// version installed there now: the About section says a restart is due.
Task<InstalledProgram> installed_program(const NoArgs&, CommandContext& ctx);
// Writes a page's warning or error to the application log (category "ui").
void log_client_event(const LogClientEventArgs& args, CommandContext& ctx);

// The pending `calderix:` link, taken out of its slot; the latest accepted `s3://` link.
std::optional<AppLink> take_pending_app_link(const NoArgs&, CommandContext& ctx);
std::optional<PendingS3Link> get_pending_s3_link(const NoArgs&, CommandContext& ctx);

// Whether the menu-bar item is asked for; turning it on or off answers the new setting.
bool menu_bar_status(const NoArgs&, CommandContext& ctx);
bool set_menu_bar(const SetMenuBarArgs& args, CommandContext& ctx);

// "enabled", "disabled" or "unavailable".
std::string login_item_status(const NoArgs&, CommandContext& ctx);
std::string set_login_item(const SetLoginItemArgs& args, CommandContext& ctx);
void set_app_icon(const SetAppIconArgs& args, CommandContext& ctx);
// Where updates come from: "server", "packageManager" or "none".
std::string update_channel(const NoArgs&, CommandContext& ctx);
void report_problem(const NoArgs&, CommandContext& ctx);

// The calling page's window: shown then focused, or hidden. Failures are ignored.
void show_main_window(const NoArgs&, CommandContext& ctx);
void hide_main_window(const NoArgs&, CommandContext& ctx);
// Answers null at once, then asks the shell to end the program with exit code 0.
void quit_app(const NoArgs&, CommandContext& ctx);
// Emits "quick-upload" (payload null) to the pages, which open their quick upload.
void quick_upload(const NoArgs&, CommandContext& ctx);


}  // namespace calderix::desktop

CALDERIX_RECORD(calderix::desktop::LogClientEventArgs, "LogClientEventArgs", false,
                required("level", &A::level), required("message", &A::message));

CALDERIX_RECORD(calderix::desktop::SetLoginItemArgs, "SetLoginItemArgs", false, required("enabled", &A::enabled));

CALDERIX_RECORD(calderix::desktop::SetAppIconArgs, "SetAppIconArgs", false, required("variant", &A::variant));

CALDERIX_RECORD(calderix::desktop::SetMenuBarArgs, "SetMenuBarArgs", false, required("show", &A::show));
