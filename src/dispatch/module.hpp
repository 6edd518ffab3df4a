// What one feature folder installs at start: its managed states and its commands. Each folder
// has one entry, `void register_module(dispatch::Module&)` in <folder>/<folder>_module.cpp, and
// src/app/modules.cpp is the one list that calls them. A module may register only the commands
// whose owner column in commands.table names its folder.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "dispatch/app.hpp"
#include "dispatch/command_registry.hpp"

namespace calderix::dispatch {

class Module {
 public:
  Module(std::string_view folder, App& app, CommandRegistry& registry)
      : folder_(folder), app_(app), registry_(registry) {}

  std::string_view folder() const { return folder_; }
  App& app() const { return app_; }

  // Registers a command function (see CommandRegistry::add). A command that another folder
  // owns is a programming error (std::logic_error).
  template <class F>
  void add(std::string_view name, F fn) {
    check_owner(name);
    registry_.add(name, std::move(fn), folder_);
  }

  template <class R, class A>
  void add(std::string_view name, R (*fn)(const A&, CommandContext&)) {
    add<R (*)(const A&, CommandContext&)>(name, fn);
  }

  template <class T, class... A>
  T& emplace_state(A&&... args) {
    return app_.emplace_state<T>(std::forward<A>(args)...);
  }

 private:
  void check_owner(std::string_view name) const;

  std::string folder_;
  App& app_;
  CommandRegistry& registry_;
};

}  // namespace calderix::dispatch
