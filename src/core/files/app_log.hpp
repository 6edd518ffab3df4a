// The application log: one plain-text file of warnings and errors (logs/calderix.log in the
// data folder, mode 0600, rotated once to calderix.log.1 at 2 MiB). Every subsystem reports
// through write_app_log; texts are cleaned of secrets by redact_secrets (core/text/secret_text.hpp) first.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/text/secret_text.hpp"  // redact_secrets, which every entry goes through

namespace calderix {

// Info: an ordinary event worth finding later (a tunnel's ports opened, an idle tunnel stopped).
enum class AppLogLevel { Warn, Error, Info };
using LogLevel = AppLogLevel;

struct AppLogLimits {
  std::size_t max_message_bytes = 4096;
  std::size_t rotate_at_bytes = 2'097'152;
  std::size_t max_category_chars = 32;
};
inline constexpr AppLogLimits kAppLogLimits{};

// Appends one entry, whole or not at all. Any thread; never fails and never throws. Entries
// that cannot be written (a full disk) are dropped; the next one written is preceded by a
// single notice that counts them.
void write_app_log(AppLogLevel level, std::string_view category, std::string_view message) noexcept;
inline void app_log_warn(std::string_view category, std::string_view message) {
  write_app_log(AppLogLevel::Warn, category, message);
}
inline void app_log_info(std::string_view category, std::string_view message) {
  write_app_log(AppLogLevel::Info, category, message);
}
inline void app_log_error(std::string_view category, std::string_view message) {
  write_app_log(AppLogLevel::Error, category, message);
}


// The pieces of an entry, for tests and for readers of the log.
std::string app_log_category(std::string_view category);
std::string app_log_message(std::string_view message);  // trimmed, capped, redacted, indented
std::string format_app_log_entry(std::chrono::system_clock::time_point at, AppLogLevel level,
                                 std::string_view category, std::string_view message);

}  // namespace calderix
