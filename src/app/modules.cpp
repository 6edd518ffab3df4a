#include "app/modules.hpp"

#include "activity/activity_module.hpp"
#include "aws/aws_module.hpp"
#include "desktop/desktop_module.hpp"
#include "dispatch/module.hpp"
#include "ec2/ec2_module.hpp"

namespace calderix {

namespace {
constexpr ModuleEntry kModules[] = {
    {"desktop", desktop::register_module},
    {"activity", activity::register_module},
    {"aws", aws::register_module},
    {"ec2", ec2::register_module},
};
}  // namespace

std::span<const ModuleEntry> feature_modules() { return kModules; }

void install_modules(dispatch::App& app, dispatch::CommandRegistry& registry) {
  for (const auto& entry : kModules) {
    dispatch::Module module(entry.folder, app, registry);
    entry.install(module);
  }
}

}  // namespace calderix
