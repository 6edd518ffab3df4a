// calderix: the desktop program. One instance per session: a second launch hands its URLs
// (calderix: and s3:// links) to the first and ends.
//   calderix [URL...]            start, or pass URLs to the running program
//   calderix --help | --version  answer and exit 0 before anything starts
// The test switches (tests/smoke/), left out of --help and the manual page:
//   calderix --smoke             check the window end to end and exit 0 or 1
//   calderix --smoke-await-link  end with 0 once an "app-link" event reaches the page
//   calderix --smoke-walk        walk the window with a page script, then stay up to be watched
#include <dlfcn.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "desktop/app_icon.hpp"
#include "desktop/app_links.hpp"
#include "desktop/installation.hpp"
#include "core/files/app_log.hpp"
#include "app/backend.hpp"
#include "app/command_line.hpp"
#include "core/files/data_folders.hpp"
#include "core/files/xdg_folders.hpp"
#include "desktop/menu_bar.hpp"
#include "core/app_identity.hpp"
#include "shell/gtk/gtk_shell.hpp"
#include "shell/gtk/smoke_check.hpp"
#include "shell/gpu_presence.hpp"
#include "shell/gtk/smoke_walk.hpp"
#include "desktop/updater/updater.hpp"
#include "desktop/updater/updater_bridge.hpp"


namespace {

using namespace calderix;

enum class Mode { Normal, Smoke, AwaitLink, Walk };

struct Program {
  Mode mode = Mode::Normal;
  bool fatal = false;
  std::atomic<int> security_lines{0};
  std::unique_ptr<GtkShell> shell;
  std::unique_ptr<Backend> backend;
};

void log_warning(std::string_view category, std::string_view message) {
  write_app_log(AppLogLevel::Warn, category, message);
}

bool log_has_blocked_line() {
  try {
    std::ifstream in(app_logs_dir() / "calderix.log");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str().find("Blocked webview navigation outside the app") != std::string::npos;
  } catch (const std::exception&) {
    return false;
  }
}

void show_and_focus(GtkShell& shell) {
  shell.window_op(kMainWindow, WindowOp::Show);
  shell.window_op(kMainWindow, WindowOp::Focus);
}

Program* display_program = nullptr;

constexpr const char* kUsage =
    "Usage: calderix [OPTION...] [URL...]\n"
    "Opens the Calderix window. With calderix: or s3:// links, hands them to the running\n"
    "Calderix (starting it when it does not run).\n"
    "\n"
    "  -h, --help              print this help and exit\n"
    "      --version           print the version and exit\n"
    "      --quit              ask the running Calderix to quit (as Ctrl+Q in its window does)\n";

// Xlib's handler for a lost display connection, which must not return (Xlib would end the
// process, as GDK's own handler does at once). Before the process ends, the back end is shut
// down as on any other exit, so running tunnels end their Session Manager sessions, bounded.
int on_display_lost(void*) {
  write_app_log(AppLogLevel::Warn, "app", "The connection to the display was lost; stopping tunnels before exit.");
  if (display_program) display_program->backend.reset();
  std::_Exit(1);
}

// Takes over the lost-display handler on X11. The Xlib call is looked up in the process (GDK
// loaded the library), so the program links no X library of its own.
void watch_display(Program& p) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || std::strcmp(G_OBJECT_TYPE_NAME(display), "GdkX11Display") != 0) return;
  using Handler = int (*)(void*);
  using SetHandler = Handler (*)(Handler);
  auto set_handler = reinterpret_cast<SetHandler>(dlsym(RTLD_DEFAULT, "XSetIOErrorHandler"));
  if (!set_handler) return;
  display_program = &p;
  set_handler(&on_display_lost);
}

// The set-up steps once the loop is ready: the window is created hidden, then placed, shown and
// focused; the menu-bar item follows (a failure there is a warning, never an aborted start).
void setup_app(Program& p) {
  GtkShell& shell = *p.shell;
  shell.create_main_window();
  shell.place_main_window();
  show_and_focus(shell);
  desktop::start_menu_bar(p.backend->app());
}

// The application's "quit" action: Ctrl+Q in the window, and `calderix --quit` from another
// start (it reaches the running program over the session bus). It ends the program as the
// menu-bar item's Quit does.
void add_quit_action(GApplication* gapp, Program& p) {
  GSimpleAction* quit = g_simple_action_new("quit", nullptr);
  g_signal_connect(quit, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) {
                     auto& program = *static_cast<Program*>(data);
                     if (program.shell) program.shell->exit(0);
                   }),
                   &p);
  g_action_map_add_action(G_ACTION_MAP(gapp), G_ACTION(quit));
  g_object_unref(quit);
  const gchar* accels[] = {"<Control>q", nullptr};
  gtk_application_set_accels_for_action(GTK_APPLICATION(gapp), "app.quit", accels);
}

void on_startup(GApplication* gapp, gpointer data) {
  auto& p = *static_cast<Program*>(data);
  // The program lives on with its window hidden, until it is asked to quit.
  g_application_hold(gapp);
  add_quit_action(gapp, p);

  GtkShellOptions options;
  // Both folders are made private before WebKit writes into them with modes of its own.
  const WebViewFolders web_folders = web_view_folders();
  options.web_data_dir = web_folders.data;
  options.web_cache_dir = web_folders.cache;
  options.security_log = [&p](std::string_view category, std::string_view message) {
    log_warning(category, message);
    ++p.security_lines;
  };
  options.window_icon = desktop::app_icon_png(desktop::AppIconVariant::Dark);
  options.draw_without_gpu = !has_gpu_render_node();
  p.shell = std::make_unique<GtkShell>(GTK_APPLICATION(gapp), std::move(options));

  try {
    p.backend = make_backend(*p.shell);
  } catch (const std::exception& e) {
    dispatch::report_failed_start("calderix", e.what());
    p.fatal = true;
    g_application_quit(gapp);
    return;
  }
  p.shell->bridge().set_dispatcher(&p.backend->dispatcher());
  desktop::add_updater_plugins(p.shell->bridge(), desktop::program_updater(), p.backend->runtime().blocking_pool());
  watch_display(p);

  setup_app(p);
  if (p.mode == Mode::Smoke) {
    start_smoke_check(*p.shell, SmokeHooks{[&p] { return p.security_lines.load(); }, log_has_blocked_line});
  } else if (p.mode == Mode::AwaitLink) {
    start_link_wait(*p.shell);
  } else if (p.mode == Mode::Walk) {
    start_smoke_walk(*p.shell);
  }
}

// A launch without URLs while the program runs: bring the window back when none is visible.
void on_activate(GApplication*, gpointer data) {
  auto& p = *static_cast<Program*>(data);
  if (!p.shell || p.fatal) return;
  GtkWindow* window = p.shell->main_window();
  if (window && !gtk_widget_get_visible(GTK_WIDGET(window))) show_and_focus(*p.shell);
}

void on_open(GApplication*, GFile** files, gint count, const gchar*, gpointer data) {
  auto& p = *static_cast<Program*>(data);
  if (!p.shell || !p.backend || p.fatal) return;
  std::vector<std::string> urls;
  for (gint i = 0; i < count; ++i) {
    gchar* uri = g_file_get_uri(files[i]);
    if (uri) urls.emplace_back(uri);
    g_free(uri);
  }
  desktop::handle_opened_urls(p.backend->app(), urls);
}

gboolean on_signal(gpointer data) {
  auto& p = *static_cast<Program*>(data);
  if (p.shell) p.shell->exit(0);
  return G_SOURCE_CONTINUE;
}

// `calderix --quit`: asks the running program to end (its "quit" action, over the session bus)
// and answers at once; says so when none runs. Never opens a window of its own.
int quit_running_program() {
  // A plain GApplication: it needs the session bus, not a display.
  GApplication* app = g_application_new(std::string(kAppId).c_str(), G_APPLICATION_HANDLES_OPEN);
  GError* error = nullptr;
  int status = 0;
  // No startup handler is connected: should this become the primary instance, nothing starts.
  if (!g_application_register(app, nullptr, &error)) {
    std::fprintf(stderr, "calderix: could not reach a running Calderix: %s\n", error ? error->message : "no session bus");
    if (error) g_error_free(error);
    status = 1;
  } else if (!g_application_get_is_remote(app)) {
    std::puts("Calderix is not running.");
  } else {
    g_action_group_activate_action(G_ACTION_GROUP(app), "quit", nullptr);
    if (GDBusConnection* bus = g_application_get_dbus_connection(app))
      g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    std::puts("Asked the running Calderix to quit.");
  }
  g_object_unref(app);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  // WebKit's pressure monitor in this process reads /proc/meminfo and the cgroup files a byte per
  // system call every one to five seconds, for as long as the window exists, to tell web processes
  // when the whole machine runs short. Our one web process keeps its own bound (WebKit's
  // per-process memory limit), so the window stays asleep when nothing changes. Set before any
  // thread starts; a value the user set is kept.
  setenv("WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR", "1", 0);
  Program program;
  std::vector<char*> args{argv[0]};
  bool only_urls = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (only_urls || !a.starts_with("-")) {
      args.push_back(argv[i]);
    } else if (a == "--") {
      only_urls = true;
      args.push_back(argv[i]);
    } else if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--version") {
      std::puts(cli::version_line().c_str());
      return 0;
    } else if (a == "--quit") {
      return quit_running_program();
    } else if (a == "--smoke") {
      program.mode = Mode::Smoke;
    } else if (a == "--smoke-await-link") {
      program.mode = Mode::AwaitLink;
    } else if (a == "--smoke-walk") {
      program.mode = Mode::Walk;
    } else {
      return cli::bad_usage(std::cerr, "calderix", cli::unknown_option(a));
    }
  }
  args.push_back(nullptr);

  // The window check runs beside a running program, so it does not take the single-instance name.
  auto flags = G_APPLICATION_HANDLES_OPEN;
  if (program.mode == Mode::Smoke || program.mode == Mode::Walk)
    flags = GApplicationFlags(flags | G_APPLICATION_NON_UNIQUE);
  GtkApplication* app = gtk_application_new(std::string(kAppId).c_str(), flags);
  g_signal_connect(app, "startup", G_CALLBACK(on_startup), &program);
  g_signal_connect(app, "activate", G_CALLBACK(on_activate), &program);
  g_signal_connect(app, "open", G_CALLBACK(on_open), &program);
  g_unix_signal_add(SIGTERM, on_signal, &program);
  g_unix_signal_add(SIGINT, on_signal, &program);
  g_unix_signal_add(SIGHUP, on_signal, &program);  // the session logging out

  const int status = g_application_run(G_APPLICATION(app), static_cast<int>(args.size() - 1), args.data());

  int code = status;
  bool restart = false;
  if (program.fatal) {
    code = dispatch::kFailedStartStatus;
  } else if (program.shell) {
    code = program.shell->exit_code().value_or(status);
    restart = program.shell->restart_requested();
  }
  program.backend.reset();  // its tasks refer to the shell
  program.shell.reset();
  g_object_unref(app);
  if (restart) {
    // After an installed update the running image is the replaced file: start the new one.
    const desktop::Updater& updater = desktop::program_updater();
    // Otherwise the program's path: after a package upgrade it holds the new program, while
    // /proc/self/exe would start the replaced one again.
    const std::filesystem::path& installed = desktop::running_executable();
    const std::filesystem::path program = updater.installed() && !updater.relaunch_path().empty() ? updater.relaunch_path()
                                          : !installed.empty() && std::filesystem::exists(installed) ? installed
                                                                                                    : "/proc/self/exe";
    const std::string reason = desktop::exec_program(program, std::vector<std::string>(argv, argv + argc));
    std::fprintf(stderr, "calderix: restart failed: %s\n", reason.c_str());
  }
  return code;
}
