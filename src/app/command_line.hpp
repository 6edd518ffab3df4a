// What the three programs share on their command lines: --help and --version answer on stdout
// with exit 0 before anything else happens (no file is read or created); a bad command line is
// one line on stderr, then the hint to --help, and exit 2.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace calderix::cli {

inline constexpr int kUsageStatus = 2;

// A TCP port as the user typed it: digits only, 1 to 65535.
std::optional<std::uint16_t> parse_port(std::string_view text);

// "calderix <version>"
std::string version_line();

// Writes "<program>: <reason>" and the hint to --help to err; answers kUsageStatus.
int bad_usage(std::ostream& err, std::string_view program, std::string_view reason);

// The reasons and failures of a command line, as bad_usage and the programs print them.
std::string unknown_option(std::string_view option);
std::string unexpected_argument(std::string_view argument);
std::string needs_value(std::string_view option);
std::string bad_port(std::string_view text);
std::string port_in_use(std::uint16_t port);
std::string cannot_listen(std::uint16_t port, std::string_view reason);

}  // namespace calderix::cli
