/*
 * Reads variables either from the process or from a fixed map, with an unset variable told apart
 * from an empty one until non_empty folds the two together.
 */
#include "aws/config/environment.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace calderix::aws {

namespace {
class ProcessEnvironment final : public Environment {
 public:
  std::optional<std::string> get(std::string_view name) const override {
    // The copy supplies the terminating zero that getenv needs and a string_view need not have.
    const char* v = std::getenv(std::string(name).c_str());
    if (!v) return std::nullopt;
    return std::string(v);
  }
};
}  // namespace

std::optional<std::string> Environment::home() const {
  if (auto h = get("HOME"); h && !h->empty()) return h;
  // An empty HOME counts as unset. The password entry lives in storage the C library reuses, so
  // its folder is copied at once.
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) return std::string(pw->pw_dir);
  return std::nullopt;
}

std::optional<std::string> Environment::non_empty(std::string_view name) const {
  auto v = get(name);
  if (v && v->empty()) return std::nullopt;
  return v;
}

const Environment& process_environment() {
  static const ProcessEnvironment env;
  return env;
}

std::optional<std::string> MapEnvironment::get(std::string_view name) const {
  auto it = vars_.find(name);
  if (it == vars_.end()) return std::nullopt;
  return it->second;
}

}  // namespace calderix::aws
