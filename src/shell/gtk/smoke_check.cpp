#include "shell/gtk/smoke_check.hpp"

#include <webkit2/webkit2.h>

#include <cstdio>
#include <memory>
#include <string>

#include "shell/navigation_lock.hpp"

namespace calderix {

namespace {

// The page-side part: raw calls on the bridge's message handler, independent of the page's client.
constexpr const char* kPageChecks = R"JS(
const handler = window.webkit.messageHandlers.calderix;
let nextId = 900000;
const post = async (cmd, args) => JSON.parse(await handler.postMessage(JSON.stringify({ id: nextId++, cmd, args })));
const pause = (ms) => new Promise((r) => setTimeout(r, ms));
const report = {
  url: location.href,
  root: document.getElementById('root') !== null,
  presence: (window.__CALDERIX__ || {}).transport || null,
};
const version = await post('plugin:app|version', {});
report.version = version.ok ? version.value : null;
report.folder = await post('data_folder_path', {});

const got = [];
const shell = window.__CALDERIX__;
const pageDeliver = shell.deliver;
shell.deliver = (items) => { got.push(...items); if (pageDeliver) pageDeliver(items); };
const sub = await post('plugin:event|listen', { event: 'smoke-check', target: { kind: 'Any' }, handler: 990001 });
await post('plugin:event|emit', { event: 'smoke-check', payload: 42 });
for (let i = 0; i < 100 && !got.some((d) => d.callback === 990001); i++) await pause(20);
const hit = got.find((d) => d.callback === 990001);
report.delivered = hit ? hit.payload.payload : null;
shell.deliver = pageDeliver;
await post('plugin:event|unlisten', { event: 'smoke-check', eventId: sub.value });

let violation = null;
document.addEventListener('securitypolicyviolation', (e) => { violation = e.violatedDirective + ' ' + e.blockedURI; });
try { await fetch('https://example.com/smoke'); report.fetch = 'loaded'; } catch (e) { report.fetch = 'refused'; }
for (let i = 0; i < 100 && !violation; i++) await pause(20);
report.violation = violation;
return JSON.stringify(report);
)JS";

constexpr const char* kAwaitLink = R"JS(
const handler = window.webkit.messageHandlers.calderix;
const shell = window.__CALDERIX__;
// The page may install its delivery function again later: every one it sets is wrapped.
let pageDeliver = shell.deliver;
const watch = (items) => {
  if (items.some((d) => d.callback === 990002)) {
    handler.postMessage(JSON.stringify({ id: 990003, cmd: 'plugin:process|exit', args: { code: 0 } }));
  }
  if (pageDeliver) pageDeliver(items);
};
Object.defineProperty(shell, 'deliver', { configurable: true, get: () => watch, set: (f) => { pageDeliver = f; } });
const reply = JSON.parse(await handler.postMessage(JSON.stringify({
  id: 990004, cmd: 'plugin:event|listen', args: { event: 'app-link', target: { kind: 'Any' }, handler: 990002 } })));
return reply.ok;
)JS";

struct Smoke {
  GtkShell* shell;
  SmokeHooks hooks;
  bool started = false;
  bool failed = false;
  int lines_before = 0;
  gulong load_handler = 0;

  void fail(const std::string& why) {
    std::fprintf(stderr, "smoke: FAIL %s\n", why.c_str());
    failed = true;
  }
  void pass(const std::string& what) { std::fprintf(stderr, "smoke: ok   %s\n", what.c_str()); }
};

template <class F>
void after_load(GtkShell& shell, F on_loaded) {
  struct Once {
    F f;
    bool fired = false;
  };
  auto* once = new Once{std::move(on_loaded)};
  g_signal_connect_data(
      shell.web_view(), "load-changed",
      G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer p) {
        auto* o = static_cast<Once*>(p);
        if (event != WEBKIT_LOAD_FINISHED || o->fired) return;
        o->fired = true;
        o->f();
      }),
      once, [](gpointer p, GClosure*) { delete static_cast<Once*>(p); }, GConnectFlags(0));
}

std::string js_result(GObject* view, GAsyncResult* result, std::string* error_text) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (!value) {
    if (error_text) *error_text = error ? error->message : "no result";
    if (error) g_error_free(error);
    return {};
  }
  char* s = jsc_value_to_string(value);
  std::string out = s ? s : "";
  g_free(s);
  g_object_unref(value);
  return out;
}

void check_navigation(Smoke* smoke) {
  smoke->lines_before = smoke->hooks.security_lines ? smoke->hooks.security_lines() : 0;
  const char* leave = "location.href = 'https://example.com/smoke-navigation';";
  webkit_web_view_evaluate_javascript(smoke->shell->web_view(), leave, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  g_timeout_add(
      1500,
      [](gpointer p) -> gboolean {
        auto* smoke = static_cast<Smoke*>(p);
        const char* uri = webkit_web_view_get_uri(smoke->shell->web_view());
        const std::string start(kStartUrl);
        if (uri && std::string_view(uri).starts_with(start))
          smoke->pass("the page stays on " + start + " after a navigation to https://example.com");
        else
          smoke->fail(std::string("the page left the app: ") + (uri ? uri : "(none)"));
        const int lines = smoke->hooks.security_lines ? smoke->hooks.security_lines() : 0;
        if (lines == smoke->lines_before + 1)
          smoke->pass("the refused navigation wrote one \"security\" line");
        else
          smoke->fail("refused navigations logged: " + std::to_string(lines - smoke->lines_before));
        if (smoke->hooks.log_has_blocked_line) {
          if (smoke->hooks.log_has_blocked_line())
            smoke->pass("the application log holds \"Blocked webview navigation outside the app\"");
          else
            smoke->fail("the application log lacks the refusal line");
        }
        smoke->shell->exit(smoke->failed ? 1 : 0);
        delete smoke;
        return G_SOURCE_REMOVE;
      },
      smoke);
}

void on_page_checks(GObject* view, GAsyncResult* result, gpointer p) {
  auto* smoke = static_cast<Smoke*>(p);
  std::string error;
  const std::string text = js_result(view, result, &error);
  Json report;
  try {
    report = Json::parse(text);
  } catch (const std::exception&) {
    smoke->fail("the page checks did not run: " + error);
    smoke->shell->exit(1);
    delete smoke;
    return;
  }
  std::fprintf(stderr, "smoke: page report %s\n", report.dump().c_str());
  const std::string start(kStartUrl);
  auto expect = [&](bool ok, const std::string& what) { ok ? smoke->pass(what) : smoke->fail(what); };
  expect(report.value("url", "") == start && report.value("root", false),
         "the page loaded from the embedded assets at " + start);
  expect(report.value("presence", "") == "webkit", "the start script marked the page as inside the shell");
  expect(report["version"].is_string() && !report["version"].get<std::string>().empty(),
         "plugin:app|version round-tripped through the WebKit bridge");
  const Json& folder = report["folder"];
  expect(folder.is_object() && folder.value("ok", false) && folder["value"].is_string(),
         "data_folder_path round-tripped through the dispatcher: " + folder.dump());
  expect(report["delivered"] == Json(42), "an emitted event was delivered back to the page");
  expect(report.value("fetch", "") == "refused" && report["violation"].is_string() &&
             report["violation"].get<std::string>().starts_with("connect-src"),
         "a fetch to https://example.com was blocked by the security policy");
  check_navigation(smoke);
}

}  // namespace

void start_smoke_check(GtkShell& shell, SmokeHooks hooks) {
  auto* smoke = new Smoke{&shell, std::move(hooks)};
  g_timeout_add_seconds(
      60,
      [](gpointer p) -> gboolean {
        std::fprintf(stderr, "smoke: FAIL timed out\n");
        static_cast<GtkShell*>(p)->exit(1);
        return G_SOURCE_REMOVE;
      },
      &shell);
  after_load(shell, [smoke] {
    webkit_web_view_call_async_javascript_function(smoke->shell->web_view(), kPageChecks, -1, nullptr, nullptr,
                                                   nullptr, nullptr, on_page_checks, smoke);
  });
}

void start_link_wait(GtkShell& shell) {
  g_timeout_add_seconds(
      60,
      [](gpointer p) -> gboolean {
        std::fprintf(stderr, "smoke: FAIL no \"app-link\" within 60 seconds\n");
        static_cast<GtkShell*>(p)->exit(1);
        return G_SOURCE_REMOVE;
      },
      &shell);
  GtkShell* s = &shell;
  after_load(shell, [s] {
    webkit_web_view_call_async_javascript_function(
        s->web_view(), kAwaitLink, -1, nullptr, nullptr, nullptr, nullptr,
        +[](GObject* view, GAsyncResult* result, gpointer p) {
          std::string error;
          const std::string ok = js_result(view, result, &error);
          if (ok != "true") {
            std::fprintf(stderr, "smoke: FAIL could not subscribe to app-link: %s\n", error.c_str());
            static_cast<GtkShell*>(p)->exit(1);
            return;
          }
          std::printf("smoke: ready\n");
          std::fflush(stdout);
        },
        s);
  });
}

}  // namespace calderix
