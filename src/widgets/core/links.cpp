/*
 * Assembles link text from fixed parts and encoded values.
 */
#include "widgets/core/links.hpp"

#include "core/text/percent.hpp"

namespace calderix::widgets {

std::string link_encode(std::string_view value) { return percent_encode(value); }

// Each value is encoded on its own, so a "/" or "&" inside a name cannot be taken for a separator.
std::string alarm_link(std::string_view name, std::string_view profile, std::string_view region) {
  std::string out(kAlarmsLink);
  out += '/';
  out += link_encode(name);
  out += "?profile=";
  out += link_encode(profile);
  out += "&region=";
  out += link_encode(region);
  return out;
}

std::string metric_link(std::string_view pin_id) { return "calderix://cloudwatch/metric?pin=" + link_encode(pin_id); }

}  // namespace calderix::widgets
