// Reading `calderix:` links: the parser behind parse_app_link, kept apart from the slots and
// the opened-URL handler so it builds without the shell.
#include <utility>
#include <vector>

#include "aws/names.hpp"
#include "core/text/percent.hpp"
#include "core/text/utf8.hpp"
#include "core/text/white_space.hpp"
#include "desktop/app_links.hpp"
#include "desktop/web_url.hpp"

namespace calderix::desktop {
namespace {

// application/x-www-form-urlencoded pairs of a query.
std::vector<std::pair<std::string, std::string>> form_pairs(const std::optional<std::string>& query) {
  // Pairs keep their order and duplicates, and empty pieces are dropped: "a=1&&b" gives (a, 1) and
  // (b, empty). Callers rely on this when they count pairs to refuse extra parameters.
  std::vector<std::pair<std::string, std::string>> pairs;
  if (!query) return pairs;
  auto decode = [](std::string_view v) {
    // Plus signs become blanks before percent-decoding; the other way round, an encoded %2B would
    // turn into a blank too.
    std::string plus(v);
    for (auto& c : plus)
      if (c == '+') c = ' ';
    return repair_utf8(percent_decode(plus));
  };
  std::string_view rest = *query;
  while (true) {
    auto amp = rest.find('&');
    std::string_view piece = rest.substr(0, amp);
    if (!piece.empty()) {
      auto eq = piece.find('=');
      pairs.emplace_back(decode(piece.substr(0, eq)),
                         eq == std::string_view::npos ? std::string() : decode(piece.substr(eq + 1)));
    }
    if (amp == std::string_view::npos) break;
    rest = rest.substr(amp + 1);
  }
  return pairs;
}

// The limit of 255 counts bytes, not characters. Invalid UTF-8 and control characters, U+007F to
// U+009F included, are refused.
bool is_valid_alarm_name(std::string_view name) {
  if (name.empty() || name.size() > 255) return false;
  for (std::size_t i = 0; i < name.size();) {
    char32_t cp = 0;
    auto n = utf8_sequence(name, i, &cp);
    if (n == 0 || cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return false;
    i += n;
  }
  return true;
}

// A profile name as the AWS files spell it, with nothing to trim at either end.
bool is_link_profile(std::string_view profile) {
  // Refusing an empty name here also guarantees that front() and back() below have an element.
  if (profile.empty() || profile.size() > 128) return false;
  std::vector<char32_t> cps;
  for (std::size_t i = 0; i < profile.size();) {
    char32_t cp = 0;
    auto n = utf8_sequence(profile, i, &cp);
    if (n == 0 || cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return false;
    cps.push_back(cp);
    i += n;
  }
  return !is_white_space(cps.front()) && !is_white_space(cps.back());
}

std::optional<AppLink> parse_alarms(const WebUrl& url) {
  if (url.path.empty() || url.path == "/") {
    // The bare alarms page takes no parameters, so even an empty query that is present is refused.
    if (url.query) return std::nullopt;
    return AppLink{};
  }
  std::string_view segment = std::string_view(url.path).substr(1);
  // The slash test runs on the still encoded segment, so a name may contain a slash if it is
  // written as %2F: "team%2Fcpu" becomes "team/cpu".
  if (segment.empty() || segment.find('/') != std::string_view::npos) return std::nullopt;
  std::string name = percent_decode(segment);
  // Unlike query values, which are repaired, a name with invalid UTF-8 rejects the link.
  if (!is_valid_utf8(name)) return std::nullopt;
  auto pairs = form_pairs(url.query);
  // Exactly two pairs, with both keys required below, rules out unknown and repeated keys: two
  // profile pairs leave region unset and fail.
  if (pairs.size() != 2) return std::nullopt;
  // These point into pairs, which must stay unchanged until the values are copied into the result.
  const std::string* profile = nullptr;
  const std::string* region = nullptr;
  for (auto& [key, value] : pairs) {
    if (key == "profile" && !profile) profile = &value;
    else if (key == "region" && !region) region = &value;
  }
  if (!profile || !region || profile->empty() || region->empty()) return std::nullopt;
  if (!is_valid_alarm_name(name) || !is_link_profile(*profile) || !aws::is_valid_region_name(*region)) return std::nullopt;
  return AppLink{AppLink::Page::Alarm, *profile, *region, std::move(name), {}};
}

std::optional<AppLink> parse_metric(const WebUrl& url) {
  if (url.path != "/metric") return std::nullopt;
  auto pairs = form_pairs(url.query);
  // The same strictness as for alarms: one parameter, named pin, and nothing beside it.
  if (pairs.size() != 1 || pairs[0].first != "pin") return std::nullopt;
  const std::string& pin = pairs[0].second;
  if (pin.empty() || pin.size() > 64) return std::nullopt;
  for (char c : pin)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'))
      return std::nullopt;
  AppLink link;
  link.page = AppLink::Page::Metric;
  link.pin = pin;
  return link;
}

}  // namespace

std::optional<AppLink> parse_app_link(const WebUrl& url) {
  if (url.scheme != "calderix") return std::nullopt;
  // URL parts that these links have no use for cause a refusal instead of being ignored.
  if (!url.username.empty() || url.password || url.port || url.fragment) return std::nullopt;
  if (!url.host) return std::nullopt;
  // The host selects the page, and the comparison is exact; each page's parser then checks the
  // path and query.
  if (*url.host == "alarms") return parse_alarms(url);
  if (*url.host == "cloudwatch") return parse_metric(url);
  return std::nullopt;
}

std::optional<AppLink> parse_app_link(std::string_view text) {
  auto url = parse_web_url(text);
  if (!url) return std::nullopt;
  return parse_app_link(*url);
}

}  // namespace calderix::desktop
