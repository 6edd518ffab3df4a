// The program's command line. Answers are JSON on stdout; a bad option prints the usage on
// stderr and exits with 2. Without a command the GTK host runs (--redacted: every widget shows
// the lock message).
//
//   --render-png DIR [--at MS] [--alarm-pin ID] [--metric-pin ID] [--preview] [--redacted]
//   --timeline alarms|alarm|metric [--pin ID] [--at MS]
//   --entities alarm|metric [ID...]
//   --default alarm|metric
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "widgets/core/records.hpp"

namespace calderix::widgets::cli {

struct HostOptions {
  bool redacted = false;
};

struct Outcome {
  std::optional<int> exit_code;  // set when the command line was handled here
  HostOptions host;              // otherwise: run the host with these
};

extern const char* const kUsage;

Millis now_ms();

Outcome run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace calderix::widgets::cli
