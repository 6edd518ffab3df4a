// The one list of feature modules the back end installs at start.
#pragma once

#include <span>
#include <string_view>

namespace calderix::dispatch {
class App;
class CommandRegistry;
class Module;
}  // namespace calderix::dispatch

namespace calderix {

struct ModuleEntry {
  std::string_view folder;  // the src/ folder, as named by the owner column of commands.table
  void (*install)(dispatch::Module& module);
};

// Every feature module, in the order they are installed.
std::span<const ModuleEntry> feature_modules();

// Installs each module: its states into the App and its commands into the registry.
void install_modules(dispatch::App& app, dispatch::CommandRegistry& registry);

}  // namespace calderix
