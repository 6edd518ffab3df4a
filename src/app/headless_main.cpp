// calderix-headless: the back end with no display.
//   --serve [--port N]        serve the pages and the page bridge on 127.0.0.1 (prints the URL);
//                             a port that is taken is one line on stderr and exit 1
//   --invoke NAME 'JSON'      run one command, print its JSON answer (exit 0) or its error (exit 1)
// CALDERIX_TEST_PG_CA names a PEM file that database connections trust besides the RDS bundle
// (page tests against a local server); the desktop program has no such door.
// CALDERIX_TEST_TRAY=1 (page tests only) keeps the menu-bar item in memory with --serve, its
// model read at /test/tray?token=<token> and an item chosen at /test/tray-choose?token=…&id=<id>.
// CALDERIX_TEST_ACCEPT_QUESTIONS=1 (page tests only) answers confirmation questions "yes".
// CALDERIX_TEST_SAVE_DIR=<folder> (page tests only) answers save dialogs with <folder>/<proposed name>.
// CALDERIX_TEST_DROPS=1 (page tests only) drops files on the window at
// /test/drag-drop?token=…&id=<JSON list of paths>, as the desktop window reports a drop.
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/system/system_error.hpp>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/backend.hpp"
#include "app/command_line.hpp"
#include "core/json/json_reader.hpp"
#include "shell/bridge_wire.hpp"
#include "shell/headless/headless_shell.hpp"
#include "shell/headless/loopback_host.hpp"
#include "desktop/menu_bar.hpp"
#include "desktop/updater/updater.hpp"
#include "desktop/updater/updater_bridge.hpp"
#include "postgres/tls_trust.hpp"


namespace {

using namespace calderix;

constexpr std::string_view kProgram = "calderix-headless";

constexpr std::string_view kUsage =
    "Usage: calderix-headless --serve [--port N]\n"
    "       calderix-headless --invoke NAME 'JSON arguments'\n"
    "The Calderix back end without a window: --serve serves the pages and their commands on\n"
    "127.0.0.1 (on port N, 1-65535, or any free port) and prints the address; --invoke runs one\n"
    "command and prints its JSON answer.\n"
    "\n"
    "  -h, --help     print this help and exit\n"
    "      --version  print the version and exit\n";

struct CommandLine {
  enum class Action { Serve, Invoke, Help, Version } action = Action::Help;
  std::uint16_t port = 0;  // 0: any free port
  std::string name, arguments;
};

// Reads the whole command line before anything else runs; answers the exit status of a bad one.
std::variant<CommandLine, int> read_command_line(const std::vector<std::string>& args) {
  CommandLine c;
  const auto bad = [](std::string reason) { return cli::bad_usage(std::cerr, kProgram, reason); };
  if (args.empty()) return bad("no command given");
  for (const auto& a : args) {
    if (a == "--help" || a == "-h") return c;
    if (a == "--version") {
      c.action = CommandLine::Action::Version;
      return c;
    }
  }
  if (args[0] == "--invoke") {
    if (args.size() != 3) return bad(args.size() < 3 ? cli::needs_value("--invoke") : cli::unexpected_argument(args[3]));
    c.action = CommandLine::Action::Invoke;
    c.name = args[1];
    c.arguments = args[2];
    return c;
  }
  if (args[0] != "--serve") {
    return bad(args[0].starts_with("-") ? cli::unknown_option(args[0]) : cli::unexpected_argument(args[0]));
  }
  c.action = CommandLine::Action::Serve;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] != "--port") return bad(args[i].starts_with("-") ? cli::unknown_option(args[i]) : cli::unexpected_argument(args[i]));
    if (i + 1 >= args.size()) return bad(cli::needs_value("--port"));
    const auto port = cli::parse_port(args[++i]);
    if (!port) return bad(cli::bad_port(args[i]));
    c.port = *port;
  }
  return c;
}

int invoke(HeadlessShell& shell, boost::asio::io_context& loop, const std::string& name, const std::string& text) {
  Json args;
  try {
    args = json::parse(text);
  } catch (const std::exception&) {
    std::cerr << "The arguments are not valid JSON.\n";
    return 1;
  }
  if (!args.is_object()) {
    std::cerr << "The arguments must be a JSON object.\n";
    return 1;
  }
  auto work = boost::asio::make_work_guard(loop);
  bool ok = false;
  Json value;
  shell.bridge().handle(CallSource{"main", true}, name, std::move(args), ReplyHandle([&](bool answer_ok, Json answer) {
                          boost::asio::post(loop, [&, answer_ok, answer = std::move(answer)]() mutable {
                            ok = answer_ok;
                            value = std::move(answer);
                            work.reset();
                            loop.stop();
                          });
                        }));
  loop.run();
  if (ok) {
    std::cout << dump_json(value) << std::endl;
    return 0;
  }
  std::cerr << (value.is_string() ? value.get<std::string>() : dump_json(value)) << std::endl;
  return 1;
}

int serve(HeadlessShell& shell, Backend& backend, boost::asio::io_context& loop, std::uint16_t port) {
  // A hang-up (the session logging out) ends the program as an interrupt does: through the
  // back end's shutdown, which stops the running tunnels first. Handled before the address is
  // printed, so a signal sent as soon as the host is up takes this path too.
  boost::asio::signal_set signals(loop, SIGINT, SIGTERM, SIGHUP);
  signals.async_wait([&](const boost::system::error_code& ec, int) {
    if (!ec) loop.stop();
  });
  LoopbackHost host(loop, make_bridge_token());
  shell.attach(host);
  const auto flag = [](const char* name) {
    const char* v = std::getenv(name);
    return v && std::string_view(v) == "1";
  };
  const bool tray = flag("CALDERIX_TEST_TRAY");
  const bool drops = flag("CALDERIX_TEST_DROPS");
  if (tray || drops) {
    host.set_test_route([&shell, tray, drops](const std::string& name, const std::string& id) -> std::optional<std::string> {
      if (tray && name == "tray") return dump_json(shell.tray_model_json());
      if (tray && name == "tray-choose") return dump_json(Json(shell.choose_tray_item(id)));
      if (drops && name == "drag-drop") {
        std::vector<std::string> paths;
        try {
          for (const auto& p : json::parse(id)) paths.push_back(p.get<std::string>());
        } catch (const std::exception&) {
          return std::nullopt;
        }
        shell.drop_files_for_tests(paths);
        return dump_json(Json(true));
      }
      return std::nullopt;
    });
  }
  if (tray) {
    shell.keep_tray_for_tests();
    desktop::start_menu_bar(backend.app());
  }
  if (const char* dir = std::getenv("CALDERIX_TEST_SAVE_DIR"); dir && *dir) shell.answer_save_dialogs_for_tests(dir);
  if (const char* yes = std::getenv("CALDERIX_TEST_ACCEPT_QUESTIONS"); yes && std::string_view(yes) == "1")
    shell.accept_questions_for_tests();
  if (const char* zoom = std::getenv("CALDERIX_TEST_PAGE_ZOOM"); zoom && std::string_view(zoom) == "1")
    shell.leave_zoom_to_page_for_tests();
  try {
    host.start(port);
  } catch (const boost::system::system_error& e) {
    if (e.code() == boost::asio::error::address_in_use) {
      std::cerr << cli::port_in_use(port) << std::endl;
    } else {
      std::cerr << cli::cannot_listen(port, e.code().message()) << std::endl;
    }
    return 1;
  }
  std::cout << "CALDERIX_HEADLESS_URL=" << host.url() << std::endl;
  loop.run();
  host.stop();
  return shell.exit_code().value_or(0);
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  const auto read = read_command_line(std::vector<std::string>(argv + 1, argv + argc));
  if (const int* status = std::get_if<int>(&read)) return *status;
  const CommandLine& command = std::get<CommandLine>(read);
  if (command.action == CommandLine::Action::Help) {
    std::cout << kUsage;
    return 0;
  }
  if (command.action == CommandLine::Action::Version) {
    std::cout << cli::version_line() << std::endl;
    return 0;
  }
  if (const char* ca = std::getenv("CALDERIX_TEST_PG_CA"); ca && *ca) postgres::set_test_trust_anchor_file(ca);

  boost::asio::io_context loop(1);
  HeadlessShell shell(loop);
  std::unique_ptr<Backend> backend;
  try {
    backend = make_backend(shell);
  } catch (const std::exception& e) {
    return dispatch::report_failed_start("calderix-headless", e.what());
  }
  shell.bridge().set_dispatcher(&backend->dispatcher());
  desktop::add_updater_plugins(shell.bridge(), desktop::program_updater(), backend->runtime().blocking_pool());

  if (command.action == CommandLine::Action::Invoke) return invoke(shell, loop, command.name, command.arguments);
  return serve(shell, *backend, loop, command.port);
}
