// The programs' command-line sentences.
#include <fmt/format.h>

#include "app/command_line.hpp"

namespace calderix::cli {

// Returns the status so that a caller can report and leave in one statement, as read_command_line
// does; the reason comes without a line end, which is added here.
int bad_usage(std::ostream& err, std::string_view program, std::string_view reason) {
  err << program << ": " << reason << "\n" << "Try '" << program << " --help' for more information.\n";
  return kUsageStatus;
}

std::string unknown_option(std::string_view option) { return fmt::format("unknown option '{}'", option); }
// The quotes keep an empty argument visible: it prints as ''.
std::string unexpected_argument(std::string_view argument) { return fmt::format("unexpected argument '{}'", argument); }
std::string needs_value(std::string_view option) { return fmt::format("{} needs a value", option); }
// Takes the text as typed, because what parse_port refuses, such as "80a", may have no number to
// print.
std::string bad_port(std::string_view text) {
  return fmt::format("--port takes a whole number from 1 to 65535, not '{}'", text);
}
std::string port_in_use(std::uint16_t port) { return fmt::format("Port {} is already in use.", port); }
// The full stop is added here, so the reason should come without one.
std::string cannot_listen(std::uint16_t port, std::string_view reason) {
  return fmt::format("Could not listen on port {}: {}.", port, reason);
}

}  // namespace calderix::cli
