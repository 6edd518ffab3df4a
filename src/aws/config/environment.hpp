// The process environment behind an interface, so tests can hand the AWS layer their own
// variables and home folder.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace calderix::aws {

class Environment {
 public:
  virtual ~Environment() = default;
  virtual std::optional<std::string> get(std::string_view name) const = 0;
  // The user's home folder: HOME, else the password database. None when neither knows it.
  virtual std::optional<std::string> home() const;
  // A variable that is set and not empty.
  std::optional<std::string> non_empty(std::string_view name) const;
};

// The real process environment.
const Environment& process_environment();

// A fixed set of variables; HOME among them gives the home folder.
class MapEnvironment final : public Environment {
 public:
  MapEnvironment() = default;
  explicit MapEnvironment(std::map<std::string, std::string, std::less<>> vars) : vars_(std::move(vars)) {}
  std::optional<std::string> get(std::string_view name) const override;
  std::optional<std::string> home() const override { return get("HOME"); }
  void set(std::string name, std::string value) { vars_[std::move(name)] = std::move(value); }
  void unset(std::string_view name) {
    auto it = vars_.find(name);
    if (it != vars_.end()) vars_.erase(it);
  }

 private:
  std::map<std::string, std::string, std::less<>> vars_;
};

}  // namespace calderix::aws
