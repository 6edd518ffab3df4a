// Serving the embedded pages: path lookup, decompression, content types and the security policy.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace calderix {

struct PageResponse {
  std::string content_type;
  std::string body;  // decompressed
};

// The asset at a request path ("/" is "/index.html"; query and fragment are ignored), or none.
std::optional<PageResponse> serve_page_asset(std::string_view path);

// The content type of a path, by its extension ("application/octet-stream" when unknown).
std::string_view content_type_for(std::string_view path);

// The pages' content security policy, with the scripts' hashes in script-src. `connect` lists
// the extra sources of connect-src (the headless host adds its WebSocket origin).
std::string content_security_policy(std::string_view connect = {});

}  // namespace calderix
