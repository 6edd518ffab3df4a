#include "shell/gtk/smoke_walk.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "core/json/json.hpp"
#include "shell/gtk/smoke_page.hpp"

namespace calderix {

namespace {

// Put in every document of the walk before the page's own scripts: what the animation frames of
// its first ten seconds show (the page's width in CSS pixels, the zoom the page set on itself and
// whether the page has drawn anything yet), as runs of frames that show the same, so a step can
// tell at which zoom the first frames were painted.
constexpr const char* kFirstFrames = R"JS((function () {
  var runs = [];
  window.__firstFrames = runs;
  var start = performance.now();
  function look() {
    var root = document.getElementById("root");
    var now = {
      inner: window.innerWidth,
      css: Number(getComputedStyle(document.documentElement).zoom) || 1,
      drawn: !!(root && root.firstElementChild)
    };
    var last = runs[runs.length - 1];
    if (last && last.inner === now.inner && last.css === now.css && last.drawn === now.drawn) last.frames += 1;
    else runs.push({ t: Math.round(performance.now() - start), inner: now.inner, css: now.css, drawn: now.drawn, frames: 1 });
    if (performance.now() - start < 10000) requestAnimationFrame(look);
  }
  requestAnimationFrame(look);
})();)JS";

struct Walk {
  GtkShell* shell;
  std::string script;
  guint seconds = 0;
  int next = 0;
};

void walk_next(Walk* walk);

// The walk's end on stdout; the window stays up until the program is ended.
void walk_over(Walk* walk, const std::string& failure) {
  if (failure.empty()) std::printf("smoke: walked\n");
  else std::printf("smoke: walk failed: %s\n", failure.c_str());
  std::fflush(stdout);
  delete walk;
}

void on_step(GObject* view, GAsyncResult* result, gpointer p) {
  auto* walk = static_cast<Walk*>(p);
  const int index = walk->next++;
  std::string error;
  const std::string text = js_result(view, result, &error);
  Json answer;
  try {
    answer = Json::parse(text);
  } catch (const std::exception&) {
  }
  std::fprintf(stderr, "smoke: step %d %s\n", index, text.empty() ? error.c_str() : text.c_str());
  if (!answer.is_object()) return walk_over(walk, "step " + std::to_string(index) + " answered no object: " + error);
  if (answer.contains("failed")) return walk_over(walk, "step " + std::to_string(index) + ": " + answer["failed"].dump());
  if (answer.value("done", false)) return walk_over(walk, {});
  if (answer.value("reload", false)) {
    after_load(*walk->shell, [walk] { walk_next(walk); });
    webkit_web_view_reload(WEBKIT_WEB_VIEW(view));
    return;
  }
  const guint hide_ms = answer.value("hideMs", 0u);
  if (hide_ms == 0) return walk_next(walk);
  GtkWidget* window = GTK_WIDGET(walk->shell->main_window());
  gtk_widget_hide(window);
  g_timeout_add(
      hide_ms,
      [](gpointer q) -> gboolean {
        auto* w = static_cast<Walk*>(q);
        GtkWindow* shown = w->shell->main_window();
        gtk_widget_show(GTK_WIDGET(shown));
        gtk_window_present(shown);
        walk_next(w);
        return G_SOURCE_REMOVE;
      },
      walk);
}

void walk_next(Walk* walk) {
  GVariantDict args;
  g_variant_dict_init(&args, nullptr);
  g_variant_dict_insert(&args, "index", "i", walk->next);
  g_variant_dict_insert(&args, "seconds", "u", walk->seconds);
  // The view's width in unzoomed pixels: over the page's width it gives the zoom applied natively.
  g_variant_dict_insert(&args, "viewWidth", "i", gtk_widget_get_allocated_width(GTK_WIDGET(walk->shell->web_view())));
  const std::string body = walk->script + "\nreturn JSON.stringify(await step(index, seconds, viewWidth));\n";
  webkit_web_view_call_async_javascript_function(walk->shell->web_view(), body.c_str(), -1, g_variant_dict_end(&args),
                                                 nullptr, nullptr, nullptr, on_step, walk);
}

}  // namespace

void start_smoke_walk(GtkShell& shell) {
  const char* path = std::getenv("CALDERIX_SMOKE_SCENES");
  std::ifstream in(path && *path ? path : "");
  if (!in) {
    std::printf("smoke: walk failed: no page script in $CALDERIX_SMOKE_SCENES\n");
    std::fflush(stdout);
    return;
  }
  std::ostringstream text;
  text << in.rdbuf();
  const char* seconds = std::getenv("CALDERIX_SMOKE_WALK_SECONDS");
  WebKitUserScript* probe = webkit_user_script_new(kFirstFrames, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(shell.web_view()), probe);
  webkit_user_script_unref(probe);
  auto* walk = new Walk{&shell, text.str(), seconds ? static_cast<guint>(std::strtoul(seconds, nullptr, 10)) : 0u};
  after_load(shell, [walk] { walk_next(walk); });
}

}  // namespace calderix
