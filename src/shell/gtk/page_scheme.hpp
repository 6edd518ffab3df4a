// The custom scheme that serves the embedded pages to the web view, under the security policy.
#pragma once

#include <webkit2/webkit2.h>

namespace calderix {

// Registers the page scheme on a web context: secure, CORS-enabled, answered from the asset table
// with the content security policy as a response header.
void register_page_scheme(WebKitWebContext* context);

}  // namespace calderix
