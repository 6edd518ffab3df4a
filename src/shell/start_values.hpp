// What the hosts hand the pages before their scripts run: the desktop's time format locale.
#pragma once

#include <string>
#include <string_view>

namespace calderix {

// The language tag ("en-GB") of a POSIX locale name ("en_GB.UTF-8", "de_DE@euro"); empty for
// C, POSIX and anything that is not a plain language and region, which leaves the page on the
// browser's own default.
std::string locale_tag(std::string_view posix_name);

// The locale dates and times are formatted in: LC_ALL, else LC_TIME, else LANG (the first one
// set and not empty decides, as the C library reads them), as a language tag or empty.
std::string time_locale_tag(std::string_view lc_all, std::string_view lc_time, std::string_view lang);

// The same, read from this process's environment.
std::string desktop_time_locale();

// The page document with the start values in its head (a `calderix-locale` meta element);
// the document unchanged when it has no head.
std::string with_start_values(std::string html, std::string_view locale);

}  // namespace calderix
