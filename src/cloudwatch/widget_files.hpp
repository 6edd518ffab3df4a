// The folder the widget program reads and the writing of its three files: each written whole to
// a temporary file beside it, synced and renamed over the old one, one write of a file at a time
// within the process, and at most one WARN "widgets" line per process for all failures.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace calderix::cloudwatch {

// $CALDERIX_WIDGETS_DIR when set (tests and the widget program read the same variable), else
// <$XDG_DATA_HOME or ~/.local/share>/<bundle id>/widgets; none without either.
std::optional<std::filesystem::path> widget_data_dir();

// Writes "<folder>/<file name>" (mode 0600, the folder made or closed to mode 0700) through
// ".<file name>.<pid>.tmp"; the error on failure, with the previous file left as it was and no
// temporary file left behind.
std::error_code write_widget_file(const std::filesystem::path& folder, std::string_view file_name,
                                  std::string_view bytes);

// The short text of an error's kind, as the log line names it ("permission denied").
std::string widget_error_kind(const std::error_code& error);

// Writes "<base name>.json" in the widget folder; a failure is logged once per process, a
// missing folder is silent.
void write_widget_snapshot(std::string_view base_name, std::string_view bytes);

}  // namespace calderix::cloudwatch
