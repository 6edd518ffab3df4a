/*
 * Lower-cases text through GLib, which needs valid UTF-8, so bytes are repaired first; GLib's
 * buffer is copied, then freed.
 */
#include "core/text/unicode_case.hpp"

#include <glib.h>

#include "core/text/utf8.hpp"

namespace calderix {

std::string unicode_lower(std::string_view text) {
  const std::string valid = repair_utf8(text);
  gchar* lowered = g_utf8_strdown(valid.data(), static_cast<gssize>(valid.size()));
  std::string out = lowered ? lowered : valid;
  g_free(lowered);
  return out;
}

}  // namespace calderix
