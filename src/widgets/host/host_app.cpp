#include "widgets/host/host_app.hpp"

#include <iostream>

namespace calderix::widgets::host {

int run_host(int, char**, const cli::HostOptions&) {
  std::cerr << "calderix-widgets: the desktop host is not available in this build\n" << cli::kUsage;
  return 2;
}

}  // namespace calderix::widgets::host
