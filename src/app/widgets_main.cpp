// calderix-widgets: the command line answers at once; without a command the GTK host runs.
#include <clocale>
#include <iostream>
#include <string>
#include <vector>

#include "widgets/cli/command_line.hpp"
#include "widgets/host/host_app.hpp"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  // Numbers are written without a locale; the time of day keeps the user's.
  std::setlocale(LC_NUMERIC, "C");
  std::vector<std::string> args(argv + 1, argv + argc);
  const auto outcome = calderix::widgets::cli::run(args, std::cout, std::cerr);
  if (outcome.exit_code) return *outcome.exit_code;
  return calderix::widgets::host::run_host(argc, argv, outcome.host);
}
