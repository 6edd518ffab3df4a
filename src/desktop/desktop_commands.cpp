#include "desktop/desktop_commands.hpp"

#include <fmt/format.h>

#include "core/files/app_log.hpp"
#include "core/files/data_folders.hpp"
#include "desktop/app_icon.hpp"
#include "desktop/desktop_texts.hpp"
#include "desktop/installation.hpp"
#include "desktop/login_item.hpp"
#include "desktop/menu_bar.hpp"
#include "desktop/problem_report.hpp"
#include "desktop/updater/updater.hpp"
#include "dispatch/command_context.hpp"

namespace calderix::desktop {

std::string data_folder_path(const NoArgs&, CommandContext&) { return app_data_dir().string(); }

namespace {
// Opens the folder (blocking up to the watch) and answers it; logs and throws the sentence when
// no program took it.
std::string show_folder(Shell& shell, const std::string& folder) {
  // xdg-open ends at once with a failure where the desktop has no program for folders; one that
  // is still running when the watch ends has handed the folder on.
  const auto failure = shell.open_url(folder, kFolderOpenerWatch);
  if (!failure) return folder;
  write_app_log(AppLogLevel::Warn, "desktop",
                fmt::format("Could not show the data folder {} in a file manager: {}", folder, *failure));
  throw UserError(fmt::format(fmt::runtime(texts::kDataFolderNotShown), *failure, folder));
}
}  // namespace

Task<std::string> reveal_data_folder(const NoArgs&, CommandContext& ctx) {
  Shell& shell = ctx.shell();
  std::string folder = app_data_dir().string();
  // A named job, moved in: a closure made inside the co_await expression had its string freed twice
  // (GCC 12; valgrind showed it).
  auto show = [&shell, folder] { return show_folder(shell, folder); };
  std::string shown = co_await run_blocking(ctx.runtime().blocking_pool(), std::move(show));
  co_return shown;
}

void log_client_event(const LogClientEventArgs& args, CommandContext&) {
  if (args.level == "error") {
    write_app_log(AppLogLevel::Error, "ui", args.message);
  } else if (args.level == "warn") {
    write_app_log(AppLogLevel::Warn, "ui", args.message);
  } else {
    throw UserError("Only warn and error are logged.");
  }
}

std::optional<AppLink> take_pending_app_link(const NoArgs&, CommandContext& ctx) {
  return ctx.state<PendingAppLink>().take();
}

std::optional<PendingS3Link> get_pending_s3_link(const NoArgs&, CommandContext& ctx) {
  return ctx.state<S3LinkState>().pending();
}

bool menu_bar_status(const NoArgs&, CommandContext& ctx) { return ctx.state<MenuBar>().status(); }

std::optional<std::string> menu_bar_problem(const NoArgs&, CommandContext& ctx) {
  return ctx.state<MenuBar>().problem();
}

Task<InstalledProgram> installed_program(const NoArgs&, CommandContext&) {
  return read_installed_program(running_executable());
}

bool set_menu_bar(const SetMenuBarArgs& args, CommandContext& ctx) {
  return ctx.state<MenuBar>().set_menu_bar(args.show);
}

std::string login_item_status(const NoArgs&, CommandContext&) {
  return login_item_status(default_login_item_settings(std::string(kBundleId)));
}

std::string update_channel(const NoArgs&, CommandContext&) {
  return std::string(channel_name(program_updater().channel()));
}

std::string set_login_item(const SetLoginItemArgs& args, CommandContext&) {
  return set_login_item(default_login_item_settings(std::string(kBundleId)), args.enabled);
}

void set_app_icon(const SetAppIconArgs& args, CommandContext& ctx) { set_app_icon(ctx.shell(), args.variant); }

void report_problem(const NoArgs&, CommandContext&) { report_problem(default_problem_report_settings()); }

void show_main_window(const NoArgs&, CommandContext& ctx) {
  ctx.shell().window_op(ctx.window(), WindowOp::Show);
  ctx.shell().window_op(ctx.window(), WindowOp::Focus);
}

void hide_main_window(const NoArgs&, CommandContext& ctx) { ctx.shell().window_op(ctx.window(), WindowOp::Hide); }

void quit_app(const NoArgs&, CommandContext& ctx) {
  // The page hears its answer before the program starts to end.
  ctx.call().reply.resolve(nullptr);
  ctx.shell().exit(0);
}

void quick_upload(const NoArgs&, CommandContext& ctx) {
  try {
    ctx.shell().emit("quick-upload", nullptr);
  } catch (const std::exception&) {
    // A lost signal is not reported: the page simply does not open its quick upload.
  }
}

}  // namespace calderix::desktop
