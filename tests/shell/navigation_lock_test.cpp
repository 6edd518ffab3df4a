/*
 * Checks which addresses the webview may move to and what a refusal leaves in the log. A table of
 * URLs goes through the plain yes-or-no check, then the blocking form is called with a log that
 * collects its lines.
 */
#include "shell/navigation_lock.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace calderix {
namespace {

TEST(NavigationLock, AdmitsOnlyThePagesOwnPlaces) {
  // The host name has to match as a whole, whatever its case or port:
  // "calderix-app.localhost.evil.com" merely begins with it and is refused. Of the about: pages in
  // the table, only blank and srcdoc pass.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"calderix-app://localhost/index.html", true},
      {"calderix-app://localhost/assets/App-x.js?v=1#top", true},
      {"calderix-app://other/index.html", false},
      {"calderix-app:/index.html", false},
      {"https://calderix-app.localhost/anything?q=1", true},
      {"http://CALDERIX-APP.localhost:8080/", true},
      {"https://calderix-app.localhost.evil.com/", false},
      {"https://example.com/", false},
      {"http://localhost:3000/", false},
      {"http://127.0.0.1/", false},
      {"about:blank", true},
      {"about:srcdoc", true},
      {"about:config", false},
      {"blob:calderix-app://localhost/5e1c", true},
      {"calderix://alarms", false},
      {"s3://bucket/key", false},
      {"file:///etc/passwd", false},
      {"data:text/html,hi", false},
      {"mailto:a@b.c", false},
      {"not a url", false},
  };
  for (const auto& [url, allowed] : cases) EXPECT_EQ(is_allowed_navigation(url), allowed) << url;
}

TEST(NavigationLock, EachRefusalWritesOneSecurityLineWithoutTheUrl) {
  std::vector<std::pair<std::string, std::string>> lines;
  SecurityLog log = [&](std::string_view category, std::string_view message) {
    lines.emplace_back(std::string(category), std::string(message));
  };
  EXPECT_TRUE(block_navigation("calderix-app://localhost/index.html", log));
  EXPECT_TRUE(lines.empty());
  // Ten equal refusals must give ten lines, so repeats are not folded together. The fixed text
  // keeps the URL's query, here a token, out of the log.
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(block_navigation("https://example.com/secret?token=1", log));
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0].first, "security");
  EXPECT_EQ(lines[0].second, "Blocked webview navigation outside the app");
}

}  // namespace
}  // namespace calderix
