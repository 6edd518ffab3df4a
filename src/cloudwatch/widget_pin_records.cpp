#include "cloudwatch/widget_pin_records.hpp"

namespace calderix::cloudwatch {

const std::string& pin_id(const Pin& pin) {
  return std::visit([](const auto& p) -> const std::string& { return p.id; }, pin);
}
const std::string& pin_label(const Pin& pin) {
  return std::visit([](const auto& p) -> const std::string& { return p.label; }, pin);
}
const std::string& pin_profile(const Pin& pin) {
  return std::visit([](const auto& p) -> const std::string& { return p.profile; }, pin);
}
const std::string& pin_region(const Pin& pin) {
  return std::visit([](const auto& p) -> const std::string& { return p.region; }, pin);
}

}  // namespace calderix::cloudwatch
