// The application handle that command arms receive: the runtime, the Shell, the data folders
// and the managed state objects, registered once by type.
#pragma once

#include <filesystem>
#include <memory>
#include <shared_mutex>
#include <stdexcept>
#include <typeindex>
#include <unordered_map>

#include "core/runtime.hpp"
#include "core/files/data_folders.hpp"
#include "shell/shell.hpp"

namespace calderix::dispatch {

class App {
 public:
  App(Runtime& runtime, Shell& shell) : runtime_(runtime), shell_(shell) {}
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  Runtime& runtime() const { return runtime_; }
  Shell& shell() const { return shell_; }

  // The application data folder and its logs folder (created on each call).
  std::filesystem::path data_dir() const { return app_data_dir(); }
  std::filesystem::path logs_dir() const { return app_logs_dir(); }

  // The registered state of type T, or null when none is registered (yet).
  template <class T>
  T* state() const {
    std::shared_lock lock(mu_);
    auto it = states_.find(typeid(T));
    return it == states_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

  // Registers the one state object of type T; it lives as long as the App. A second
  // registration of the same type is a programming error.
  template <class T>
  T& add_state(std::shared_ptr<T> state) {
    if (!state) throw std::logic_error("add_state: null state");
    T& ref = *state;
    std::unique_lock lock(mu_);
    auto [it, inserted] = states_.emplace(typeid(T), std::static_pointer_cast<void>(std::move(state)));
    if (!inserted) throw std::logic_error(std::string("add_state: registered twice: ") + typeid(T).name());
    return ref;
  }

  template <class T, class... Args>
  T& emplace_state(Args&&... args) {
    return add_state(std::make_shared<T>(std::forward<Args>(args)...));
  }

 private:
  Runtime& runtime_;
  Shell& shell_;
  mutable std::shared_mutex mu_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
};

}  // namespace calderix::dispatch
