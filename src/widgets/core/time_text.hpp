// How long ago something happened, and the time of day of a point, as the widgets write them.
#pragma once

#include <string>

#include "widgets/core/records.hpp"

namespace calderix::widgets {

// "just now" below 60 seconds (and for a moment in the future), then "5 min ago", "3 hr ago",
// "1 day ago", "2 days ago".
std::string relative(Millis date, Millis now);

// The local time of day, "%H:%M", or "%I:%M %p" where the locale's time of day is a 12-hour one.
std::string time_of_day(Millis date);

}  // namespace calderix::widgets
