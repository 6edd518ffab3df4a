/*
 * Answers WebKit's requests for the page scheme from the embedded assets. Each request is checked
 * for the expected host, looked up by path, and finished exactly once, with either an error or a
 * 200 response carrying the security headers. HTML pages also get the start values put in before
 * they are sent. The locale and the policy are worked out on first use and kept for the whole run.
 */
#include "shell/gtk/page_scheme.hpp"

#include <libsoup/soup.h>

#include <string>

#include "shell/gtk/g_object_ptr.hpp"
#include "shell/navigation_lock.hpp"
#include "shell/page_assets.hpp"
#include "shell/start_values.hpp"

namespace calderix {

namespace {

// The page sees a failed load rather than a 404 response. A foreign host and an unknown path give
// the same error.
void fail(WebKitURISchemeRequest* request, const char* why) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, why);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void on_request(WebKitURISchemeRequest* request, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  // The host string belongs to the parsed URI, so the comparison has to finish before the unref
  // below.
  const bool own_host = parsed && g_uri_get_host(parsed) && std::string_view(g_uri_get_host(parsed)) == kPageHost;
  if (parsed) g_uri_unref(parsed);
  if (!own_host || !path) return fail(request, "Not found");

  auto page = serve_page_asset(path);
  if (!page) return fail(request, "Not found");
  if (page->content_type.starts_with("text/html")) {
    static const std::string locale = desktop_time_locale();
    page->body = with_start_values(std::move(page->body), locale);
  }

  // Taken after the start values went in and before the body is moved away, so it matches the
  // bytes really sent.
  const gsize size = page->body.size();
  // The bytes borrow this heap string instead of copying it, and the free function deletes it once
  // the last reference is gone, which may be after this function returns.
  auto* body = new std::string(std::move(page->body));
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), size, [](gpointer p) { delete static_cast<std::string*>(p); },
                                             body);
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);  // the stream holds it
  GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), page->content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  static const std::string policy = content_security_policy();
  soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
  soup_message_headers_append(headers, "Content-Type", page->content_type.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

// Has to run before a view of this context loads a page of the scheme.
void register_page_scheme(WebKitWebContext* context) {
  const std::string scheme(kPageScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_request, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Pages of the scheme then count as a secure context, and the next call lets CORS requests be
  // made to it.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace calderix
