// Keeps the web view on the program's own pages: every navigation is checked here.
#pragma once

#include <functional>
#include <string_view>

namespace calderix {

// The custom scheme that serves the embedded pages, and its one host.
inline constexpr std::string_view kPageScheme = "calderix-app";
inline constexpr std::string_view kPageHost = "localhost";
inline constexpr std::string_view kStartUrl = "calderix-app://localhost/index.html";

// Whether a navigation target stays inside the program: blob URLs, about:blank and about:srcdoc,
// the page scheme on host "localhost", and http(s) on host "calderix-app.localhost".
bool is_allowed_navigation(std::string_view url);

// Writes one warning line (category, message) to the application log.
using SecurityLog = std::function<void(std::string_view category, std::string_view message)>;

// The navigation hook: true lets the navigation go on; a refused one is logged without its URL.
bool block_navigation(std::string_view url, const SecurityLog& log);

}  // namespace calderix
