/*
 * Runs a chain of checks against the live window and prints one line per result on standard error,
 * ending in exit code 0 or 1. The steps go from the page's bridge and security policy to the
 * window and title bar, then real pointer events, the EC2 and ECS layouts, optional pictures and
 * last a refused navigation. Each step starts the next from its completion callback and hands on
 * the same heap-allocated state, so a branch that neither calls a next step nor exits would leave
 * the run hanging until the time limit. A noted failure normally lets the chain go on. A separate
 * entry point waits for an app link and shares none of this state.
 */
#include "shell/gtk/smoke_check.hpp"

#include <fmt/ranges.h>
#include <webkit2/webkit2.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "shell/gtk/smoke_display.hpp"
#include "shell/gtk/smoke_page.hpp"
#include "shell/navigation_lock.hpp"
#include "shell/smoke_layout.hpp"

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

// Window events for files dropped on the window are collected for the second part.
window.__smokeDrops = [];
const keepDeliver = shell.deliver;
shell.deliver = (items) => {
  for (const d of items) if (d.callback === 990005) window.__smokeDrops.push(d.payload);
  if (keepDeliver) keepDeliver(items);
};
const dropSub = await post('plugin:event|listen', { event: 'calderix://drag-drop', target: { kind: 'Any' }, handler: 990005 });
report.dropListen = dropSub.ok;
for (let i = 0; i < 250 && !document.querySelector('[data-drag-region]'); i++) await pause(20);
report.dragRegion = document.querySelector('[data-drag-region]') !== null;
return JSON.stringify(report);
)JS";

// The second part: the page's title bar as the window's drag region, and the dropped files.
constexpr const char* kWindowChecks = R"JS(
const pause = (ms) => new Promise((r) => setTimeout(r, ms));
const region = document.querySelector('[data-drag-region]');
const fire = (target, type, init) => target.dispatchEvent(new MouseEvent(type, Object.assign({ bubbles: true, cancelable: true, view: window, button: 0 }, init)));
const text = region.querySelector(':scope span') || region;
// A press and a move on the title bar's text drag the window.
fire(text, 'mousedown', { detail: 1, buttons: 1, screenX: 100, screenY: 10 });
fire(text, 'mousemove', { buttons: 1, screenX: 110, screenY: 12 });
fire(text, 'mouseup', { detail: 1, buttons: 0, screenX: 110, screenY: 12 });
// A press without a move drags nothing; the second press of a double click maximises.
fire(text, 'mousedown', { detail: 1, buttons: 1, screenX: 100, screenY: 10 });
fire(text, 'mouseup', { detail: 1, buttons: 0, screenX: 100, screenY: 10 });
fire(text, 'mousedown', { detail: 2, buttons: 1, screenX: 100, screenY: 10 });
fire(text, 'mouseup', { detail: 2, buttons: 0, screenX: 100, screenY: 10 });
// A control inside the region keeps its clicks.
const control = region.querySelector('button, select, [role="combobox"]');
if (control) {
  fire(control, 'mousedown', { detail: 2, buttons: 1, screenX: 300, screenY: 10 });
  fire(control, 'mousemove', { buttons: 1, screenX: 340, screenY: 10 });
  fire(control, 'mouseup', { detail: 2, buttons: 0, screenX: 340, screenY: 10 });
}
for (let i = 0; i < 100 && window.__smokeDrops.length === 0; i++) await pause(20);
await pause(100);
const box = region.getBoundingClientRect();

// The first run's welcome dialog covers the page: continue past it so the display's own clicks
// reach the title bar.
const cont = [...document.querySelectorAll('[role="dialog"] button')].find((b) => b.textContent.trim() === 'Continue');
if (cont) cont.click();
const spot = () => document.elementFromPoint(box.left + 150, box.top + box.height / 2);
for (let i = 0; i < 100 && !(spot() && spot().closest('[data-drag-region]')); i++) await pause(20);
const reachable = spot() !== null && spot().closest('[data-drag-region]') !== null;
return JSON.stringify({ reachable, spot: { x: box.left + 150, y: box.top + box.height / 2 }, drops: window.__smokeDrops, control: control !== null, titleBar: { top: box.top, height: box.height, width: box.width }, innerWidth: window.innerWidth });
)JS";

// How long the EC2 page may take to list the instances, and then to open one.
constexpr guint32 kEc2WaitMs = 20000;

// The EC2 workspace on the next load, with the profile "test" chosen.
constexpr const char* kOpenEc2 = R"JS(
localStorage.setItem('calderix.rail.hidden.v1', '[]');
localStorage.setItem('calderix.lastService', 'ec2');
localStorage.setItem('calderix_last_aws_profile', 'test');
location.reload();
)JS";

// The waits the page scripts below begin with: a pause, and a test repeated until a deadline.
constexpr const char* kWaits = R"JS(
const pause = (ms) => new Promise((r) => setTimeout(r, ms));
const until = async (test, ms) => {
  const end = Date.now() + ms;
  while (!test()) {
    if (Date.now() > end) return false;
    await pause(50);
  }
  return true;
};
)JS";

// Waits for the instances (each wait with its deadline), opens one and measures the boxes as the
// web view laid them out.
constexpr const char* kMeasureEc2 = R"JS(
const inWorkspace = (selector) => document.querySelector('[data-workspace="ec2"] ' + selector);
const rows = () => [...document.querySelectorAll('[data-workspace="ec2"] .ec2__list [data-instance]')];
const boxOf = (e) => {
  if (!e) return null;
  const r = e.getBoundingClientRect();
  return { x: r.x, y: r.y, width: r.width, height: r.height };
};
await until(() => rows().length > 0, deadline);
const report = {
  window: { width: window.innerWidth, height: window.innerHeight },
  rows: rows().map((e) => e.getAttribute('data-instance')),
  listText: (inWorkspace('.ec2__list') || document.body).textContent.trim().slice(0, 300),
  opened: false,
};
if (report.rows.length === 0) return JSON.stringify(report);
const pick = rows().find((e) => e.getAttribute('data-instance') === 'i-0123456789abcdef0') || rows()[0];
const id = pick.getAttribute('data-instance');
pick.click();
report.opened = await until(() => (inWorkspace('.ec2__main')?.textContent ?? '').includes(':instance/' + id), deadline);
report.list = boxOf(inWorkspace('.ec2__list'));
report.detail = boxOf(inWorkspace('.ec2__main'));
report.tabs = boxOf(inWorkspace('.ec2__list .segmented'));
report.clippedTabs = [...document.querySelectorAll('[data-workspace="ec2"] .ec2__list .segmented button')]
  .filter((e) => e.scrollWidth > e.clientWidth + 1 || e.scrollHeight > e.clientHeight + 1)
  .map((e) => e.textContent);
return JSON.stringify(report);
)JS";

// After the layout check's function (layoutFaults, from the page flows' own file): checks the
// open EC2 instance, then opens the ECS workspace's first service and its first task and checks it.
constexpr const char* kLayoutWalk = R"JS(
const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
const first = (selector) => selector === 'tasks tab'
  ? [...document.querySelectorAll('[data-workspace="ecs"] [role="tab"]')].find((t) => t.textContent.startsWith('Tasks'))
  : document.querySelector('[data-workspace="ecs"] ' + selector);
await frames();
const report = { window: { width: window.innerWidth, height: window.innerHeight }, ec2: layoutFaults(), ecs: null, ecsOpened: [] };
document.querySelector('nav[aria-label="Services"] [data-service="ecs"]').click();
for (const step of ['.ecs__tree .ecs__service', 'tasks tab', '.ecs__task-row']) {
  if (!(await until(() => first(step), deadline))) break;
  first(step).click();
  report.ecsOpened.push(step);
  await pause(300);
}
await frames();
report.ecs = layoutFaults();
return JSON.stringify(report);
)JS";

// Opens one workspace from the sidebar and gives its first list a moment to arrive.
constexpr const char* kShowWorkspace = R"JS(
const pause = (ms) => new Promise((r) => setTimeout(r, ms));
const button = document.querySelector(`nav[aria-label="Services"] [data-service="${id}"]`);
if (!button) return false;
button.click();
for (let i = 0; i < 100 && !document.querySelector(`[data-host="${id}"]:not([hidden])`); i++) await pause(50);
await pause(settle);
return true;
)JS";

// The workspaces pictured, in the sidebar's order.
constexpr const char* kPictured[] = {"alarms", "cloudwatch", "logs", "lambda", "ecs", "ec2", "sfn", "rds", "dynamodb",
                                     "sqs", "msk", "valkey", "s3", "alb", "vpc", "tunnels", "secrets"};

// Subscribes to "app-link" as callback 990002 and, when one is delivered, asks the process to exit
// with code 0, which is how a successful wait ends. The accessor goes in before the subscription,
// so a link delivered straight after it is still seen. Reading `deliver` gives `watch`, and
// assigning it replaces just the page's function behind it. The script answers a plain boolean,
// not a JSON object, so page_report does not fit it.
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

// The state of one run, passed through the C callbacks as a raw pointer. start_smoke_check
// allocates it; it is deleted at the end of check_navigation, or in on_page_checks when the first
// report does not come. A step must not touch it after calling either end.
struct Smoke {
  // Not owned; the callbacks use it until the run exits, so the shell has to outlive them.
  GtkShell* shell;
  // Either hook may be empty; check_navigation tests them before calling.
  SmokeHooks hooks;
  // Set by fail and never cleared, so one failure anywhere decides the exit code whatever passes
  // later.
  bool failed = false;
  // The number of "security" lines just before the forbidden navigation, so lines written earlier
  // in the run do not count against it.
  int lines_before = 0;
  // What the page's title bar asked of the window; shared with the recording plugins.
  std::shared_ptr<std::vector<std::string>> window_calls = std::make_shared<std::vector<std::string>>();

  // Notes the failure and returns; the caller decides whether the chain can go on.
  void fail(const std::string& why) {
    std::fprintf(stderr, "smoke: FAIL %s\n", why.c_str());
    failed = true;
  }
  // Also used for steps left out, whose text stands in parentheses, so a missing tool or script
  // does not fail the run.
  void pass(const std::string& what) { std::fprintf(stderr, "smoke: ok   %s\n", what.c_str()); }
};

// The JSON object a page script answered, written to the log; null after a failure when the
// script did not run or answered anything else.
Json page_report(Smoke* smoke, GObject* view, GAsyncResult* result, const std::string& what) {
  // Stays empty unless js_result or the object test below gives a reason, which lets the handler
  // tell a script error from an unreadable answer.
  std::string error;
  try {
    // Parsing throws when the answer is not JSON, which includes an empty answer; the handler
    // below turns that into a failure line instead of letting the exception leave a GLib callback.
    Json report = Json::parse(js_result(view, result, &error));
    std::fprintf(stderr, "smoke: %s report %s\n", what.c_str(), report.dump().c_str());
    if (report.is_object()) return report;
    // Valid JSON of another kind ends here: an answer of [1] parses, is no object and is reported
    // as "the script answered [1]".
    error = "the script answered " + report.dump();
  } catch (const std::exception&) {
    // A reason already given by js_result is kept, as it says more than the parse error that
    // followed from it.
    if (error.empty()) error = "the script answered no JSON";
  }
  smoke->fail("the " + what + " checks did not run: " + error);
  // Becomes a JSON null, so callers must test is_null or is_object before they read fields with
  // value(), which throws on a null.
  return nullptr;
}

// The last step of the chain. It tries to leave the app from inside the page, then judges the
// address and the log, exits and frees the state.
void check_navigation(Smoke* smoke) {
  // Has to be read before the script below starts, or the refusal's own line could already be in
  // the count.
  smoke->lines_before = smoke->hooks.security_lines ? smoke->hooks.security_lines() : 0;
  const char* leave = "location.href = 'https://example.com/smoke-navigation';";
  webkit_web_view_evaluate_javascript(smoke->shell->web_view(), leave, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  // The navigation is started without a callback, so its outcome is read after a fixed 1.5
  // seconds. The handler captures nothing because GLib takes a plain function pointer; the state
  // comes in as user data.
  g_timeout_add(
      1500,
      [](gpointer p) -> gboolean {
        auto* smoke = static_cast<Smoke*>(p);
        const char* uri = webkit_web_view_get_uri(smoke->shell->web_view());
        const std::string start(kStartUrl);
        // A prefix test, so a route or fragment added after the start address still counts as
        // staying. No address at all counts as having left.
        if (uri && std::string_view(uri).starts_with(start))
          smoke->pass("the page stays on " + start + " after a navigation to https://example.com");
        else
          smoke->fail(std::string("the page left the app: ") + (uri ? uri : "(none)"));
        const int lines = smoke->hooks.security_lines ? smoke->hooks.security_lines() : 0;
        // Exactly one more line is wanted: after 3 lines before, 4 passes, while 3 (refused
        // without a log line) and 5 (logged twice) fail.
        if (lines == smoke->lines_before + 1)
          smoke->pass("the refused navigation wrote one \"security\" line");
        else
          smoke->fail("refused navigations logged: " + std::to_string(lines - smoke->lines_before));
        // Without this hook the log text is neither passed nor failed.
        if (smoke->hooks.log_has_blocked_line) {
          if (smoke->hooks.log_has_blocked_line())
            smoke->pass("the application log holds \"Blocked webview navigation outside the app\"");
          else
            smoke->fail("the application log lacks the refusal line");
        }
        // The exit code is read from the state, so this comes before the delete.
        smoke->shell->exit(smoke->failed ? 1 : 0);
        delete smoke;
        // The source must not fire again, since its user data has just been freed.
        return G_SOURCE_REMOVE;
      },
      smoke);
}

// The window itself: its picture from start-up and no system title bar.
void check_window(Smoke* smoke) {
  // May be null; the tests below guard for that, so a missing window gives failure lines instead
  // of a crash.
  GtkWindow* window = smoke->shell->main_window();
  auto expect = [&](bool ok, const std::string& what) { ok ? smoke->pass(what) : smoke->fail(what); };
  GdkPixbuf* icon = window ? gtk_window_get_icon(window) : nullptr;
  expect(icon && gdk_pixbuf_get_width(icon) == 1024, "the window shows the program's icon from start-up");
  GdkWindow* gdk_window = window ? gtk_widget_get_window(GTK_WIDGET(window)) : nullptr;
  GdkWMDecoration decorations{};
  // GDK returns whether decorations were set at all. The value alone proves nothing, because it
  // starts at 0 and would look like "none" on a window that never asked.
  const bool asked = gdk_window && gdk_window_get_decorations(gdk_window, &decorations);
  expect(window && gtk_window_get_titlebar(window) && asked && decorations == 0,
         "the window asks the window manager for no title bar; the page draws its own");
}

// With $CALDERIX_SMOKE_SHOTS naming a folder: every workspace as the window shows it, one PNG
// each (<id>.png), for a person to look at; then the navigation check.
struct Pictures {
  // Handed back to check_navigation when the pictures are done; this struct does not own it.
  Smoke* smoke;
  std::string folder;
  // Index into kPictured. It moves on only after the snapshot has finished, because the file name
  // is built from it at that point.
  std::size_t next = 0;
};

// Declared ahead because it and on_workspace_shown call each other, one round for each workspace.
void picture_next(Pictures* pics);

void on_workspace_shown(GObject* view, GAsyncResult* result, gpointer p) {
  auto* pics = static_cast<Pictures*>(p);
  // The answer is dropped: when the sidebar has no such button the script answers false, and the
  // picture then shows whatever was already open.
  js_result(view, result, nullptr);
  webkit_web_view_get_snapshot(
      WEBKIT_WEB_VIEW(view), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      +[](GObject* v, GAsyncResult* shot, gpointer q) {
        auto* pics = static_cast<Pictures*>(q);
        // A failed snapshot gives a null surface. It costs the picture and no more: nothing is
        // marked as failed and the next workspace follows. A surface that did arrive belongs to
        // this handler, hence the destroy below.
        cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(v), shot, nullptr);
        const std::string path = pics->folder + "/" + kPictured[pics->next] + ".png";
        if (surface && cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS)
          std::fprintf(stderr, "smoke: picture saved to %s\n", path.c_str());
        if (surface) cairo_surface_destroy(surface);
        pics->next += 1;
        picture_next(pics);
      },
      pics);
}

void picture_next(Pictures* pics) {
  // Ends the round after the last entry. The state pointer is copied out first because the struct
  // holding it is deleted before the next step starts.
  if (pics->next >= std::size(kPictured)) {
    Smoke* smoke = pics->smoke;
    delete pics;
    return check_navigation(smoke);
  }
  GVariantDict args;
  g_variant_dict_init(&args, nullptr);
  // The dictionary's keys become the script's parameters, so "id" and "settle" must match the
  // names used in kShowWorkspace.
  g_variant_dict_insert(&args, "id", "s", kPictured[pics->next]);
  // Milliseconds. With 17 workspaces the settling alone takes 17 x 2.5 = 42.5 seconds, which is
  // why a run with pictures needs the longer time limit set in start_smoke_check.
  g_variant_dict_insert(&args, "settle", "u", 2500u);
  webkit_web_view_call_async_javascript_function(pics->smoke->shell->web_view(), kShowWorkspace, -1,
                                                 g_variant_dict_end(&args), nullptr, nullptr, nullptr,
                                                 on_workspace_shown, pics);
}

// With $CALDERIX_SMOKE_SCENES naming a page script as well (tests/smoke/s3_scenes.js): in place of
// the workspace pictures, the script's scenes one after another, each pictured as <name>.png. The
// script is a function body that defines `scene(index)`: it sets one scene up and answers
// {name, shot, reload, done}; after a reload the next scene starts once the page has loaded again.
// A scene may also stand in for the person at the window: {choose: [paths]} is what the next file
// dialog answers, {drop: [paths]} drops those files on the window as the file manager would.
struct Scenes {
  Smoke* smoke;
  std::string folder;
  // The whole text of the scene script, sent again for each scene.
  std::string script;
  // The scene index passed to the script. There is no upper bound here; the script ends the series
  // by answering `done`.
  int next = 0;
};

void scene_next(Scenes* scenes);

// Copies the state pointer out before freeing the struct, then goes on to the final step.
void scene_finished(Scenes* scenes) {
  Smoke* smoke = scenes->smoke;
  delete scenes;
  check_navigation(smoke);
}

// Acts on one scene's answer in a fixed order: end, file dialog, drop, reload, picture. Every path
// either starts the next scene or finishes the series.
void on_scene_set(GObject* view, GAsyncResult* result, gpointer p) {
  auto* scenes = static_cast<Scenes*>(p);
  // Labelled with the index of the scene that just ran, so the increment has to come after it.
  const Json report = page_report(scenes->smoke, view, result, "scene " + std::to_string(scenes->next));
  scenes->next += 1;
  // A script that failed has already been noted by page_report, and it ends the series as `done`
  // does. The object test must come first, as value() throws on a null. The other fields of a
  // `done` answer are ignored.
  if (!report.is_object() || report.value("done", false)) return scene_finished(scenes);
  // A missing field or one that is no array gives an empty list, and entries that are not strings
  // are skipped: ["/tmp/a", 5] gives the one path "/tmp/a".
  const auto paths_of = [&report](const char* field) {
    std::vector<std::string> paths;
    if (report.contains(field) && report[field].is_array()) {
      for (const Json& p : report[field]) {
        if (p.is_string()) paths.push_back(p.get<std::string>());
      }
    }
    return paths;
  };
  // An empty list is treated like a missing one and sets up no dialog answer.
  if (std::vector<std::string> chosen = paths_of("choose"); !chosen.empty()) {
    scenes->smoke->shell->answer_next_file_dialog(std::move(chosen));
  }
  if (std::vector<std::string> dropped = paths_of("drop"); !dropped.empty()) {
    std::vector<std::string> uris;
    for (const auto& path : dropped) {
      gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
      if (uri) uris.emplace_back(uri);
      g_free(uri);
    }
    scenes->smoke->shell->files_dropped(uris, 200, 200);
  }
  if (report.value("reload", false)) {
    // Registered before the reload starts, so the end of that load cannot be missed. A scene that
    // reloads returns here, and its `shot` is not looked at.
    after_load(*scenes->smoke->shell, [scenes] { scene_next(scenes); });
    webkit_web_view_reload(WEBKIT_WEB_VIEW(view));
    return;
  }
  if (!report.value("shot", false)) return scene_next(scenes);
  // The name is the script's own (letters, digits and "-"), so it stays inside the folder.
  std::string name = report.value("name", "scene");
  // Turns "../a b" into "ab", so no separator or dot reaches the path; a name with nothing left is
  // saved as "scene". The cast is needed because isalnum is undefined for negative char values,
  // which bytes of UTF-8 text can be.
  std::erase_if(name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)) && c != '-'; });
  // Carries the path to the snapshot callback, which runs after this function and its local
  // strings are gone.
  struct Shot {
    Scenes* scenes;
    std::string path;
  };
  webkit_web_view_get_snapshot(
      WEBKIT_WEB_VIEW(view), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      +[](GObject* v, GAsyncResult* shot, gpointer q) {
        // Takes ownership back from the raw pointer, so the struct is freed on every way out of
        // the callback.
        std::unique_ptr<Shot> s(static_cast<Shot*>(q));
        cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(v), shot, nullptr);
        if (surface && cairo_surface_write_to_png(surface, s->path.c_str()) == CAIRO_STATUS_SUCCESS)
          std::fprintf(stderr, "smoke: picture saved to %s\n", s->path.c_str());
        if (surface) cairo_surface_destroy(surface);
        scene_next(s->scenes);
      },
      new Shot{scenes, scenes->folder + "/" + (name.empty() ? "scene" : name) + ".png"});
}

void scene_next(Scenes* scenes) {
  GVariantDict args;
  g_variant_dict_init(&args, nullptr);
  g_variant_dict_insert(&args, "index", "i", scenes->next);
  // The script is a function body that runs anew each time, so its own variables do not last from
  // one scene to the next; anything to be kept has to live in the page. The added line calls
  // `scene` and answers its result as JSON text, as page_report expects.
  const std::string body = scenes->script + "\nreturn JSON.stringify(await scene(index));\n";
  webkit_web_view_call_async_javascript_function(scenes->smoke->shell->web_view(), body.c_str(), -1,
                                                 g_variant_dict_end(&args), nullptr, nullptr, nullptr, on_scene_set,
                                                 scenes);
}

void picture_workspaces(Smoke* smoke) {
  const char* folder = std::getenv("CALDERIX_SMOKE_SHOTS");
  // No folder means no pictures of either kind, even when a scene script is named.
  if (!folder || !*folder) return check_navigation(smoke);
  const char* scenes = std::getenv("CALDERIX_SMOKE_SCENES");
  std::ifstream in(scenes && *scenes ? scenes : "");
  // A script that cannot be opened is not a failure: the workspace pictures below are taken
  // instead.
  if (in) {
    std::ostringstream text;
    text << in.rdbuf();
    return scene_next(new Scenes{smoke, folder, text.str()});
  }
  picture_next(new Pictures{smoke, folder});
}

void on_layouts_checked(GObject* view, GAsyncResult* result, gpointer p) {
  auto* smoke = static_cast<Smoke*>(p);
  const Json report = page_report(smoke, view, result, "layout");
  // Without a report page_report has already noted the failure, and the run still goes on to the
  // capture and the pictures.
  if (report.is_object()) {
    // The report is const, and reading a missing key with [] on a const object is undefined. This
    // relies on kLayoutWalk putting window, ec2, ecs and ecsOpened into every report it returns.
    const Json& w = report["window"];
    const std::string size = fmt::format("{}x{} CSS px", w.value("width", 0), w.value("height", 0));
    for (const char* id : {"ec2", "ecs"}) {
      const Json& faults = report[id];
      // An array, even an empty one, means the check ran; `ecs` starts as null in the script and
      // would be caught here.
      if (!faults.is_array()) {
        smoke->fail(std::string(id) + " layout was not checked");
        continue;
      }
      // An empty list gives one pass line; otherwise each fault text becomes a failure line of its
      // own.
      if (faults.empty()) smoke->pass(std::string(id) + " at " + size + ": tab strips, tabs, main view and width hold");
      for (const Json& f : faults) smoke->fail(std::string(id) + " at " + size + ": " + f.get<std::string>());
    }
    const Json& opened = report["ecsOpened"];
    // The script adds a step after clicking it and stops at the first that does not appear in
    // time. Three entries mean service, tasks tab and task row; two mean that no task row came.
    if (opened.is_array() && opened.size() == 3) smoke->pass("ECS service, its tasks and a task opened for the check");
    else smoke->fail("ECS opened only " + opened.dump());
  }
  capture_screen(smoke->shell->web_view());
  picture_workspaces(smoke);
}

// The page flows' layout check ($CALDERIX_SMOKE_LAYOUT_CHECK: tests/pages/layout_check.mjs) as
// the window lays the EC2 and ECS workspaces out; without the file the step is left out.
void check_page_layouts(Smoke* smoke) {
  const char* path = std::getenv("CALDERIX_SMOKE_LAYOUT_CHECK");
  std::ifstream in(path && *path ? path : "");
  // Leaving the check out still has to capture the screen and start the pictures, as
  // on_layouts_checked does, or the chain would stop here.
  if (!in) {
    smoke->pass("(no layout check script given: the workspace layouts were not checked)");
    capture_screen(smoke->shell->web_view());
    return picture_workspaces(smoke);
  }
  std::ostringstream text;
  text << in.rdbuf();
  // Kept as a changeable copy, since `export` is a syntax error inside a function body. Erasing 7
  // characters removes "export " and leaves "function", so the search does not find the same place
  // again and the loop ends.
  std::string script = text.str();
  // The file is a module exporting the function; here it is a declaration in the body.
  for (std::string::size_type at; (at = script.find("export function")) != std::string::npos;) script.erase(at, 7);
  // Order matters to the reader more than to the engine: the checked function, then `until` and
  // `pause`, then the walk that uses all of them, joined into one function body.
  script += kWaits;
  script += kLayoutWalk;
  GVariantDict args;
  g_variant_dict_init(&args, nullptr);
  // The script's `deadline` parameter, in milliseconds. It applies to each wait separately, so the
  // three steps of the walk can take up to 3 x 20 = 60 seconds together.
  g_variant_dict_insert(&args, "deadline", "u", kEc2WaitMs);
  webkit_web_view_call_async_javascript_function(smoke->shell->web_view(), script.c_str(), -1,
                                                 g_variant_dict_end(&args), nullptr, nullptr, nullptr,
                                                 on_layouts_checked, smoke);
}

void on_ec2_measured(GObject* view, GAsyncResult* result, gpointer p) {
  auto* smoke = static_cast<Smoke*>(p);
  const Json report = page_report(smoke, view, result, "EC2");
  if (report.is_object()) {
    // The verdicts come from judge_ec2_layout; this loop just prints them and keeps count of
    // failures through fail.
    for (const LayoutFinding& finding : judge_ec2_layout(report))
      finding.ok ? smoke->pass("EC2 " + finding.what) : smoke->fail("EC2 " + finding.what);
  }
  check_page_layouts(smoke);
}

// The EC2 workspace as WebKitGTK lays it out: the page is loaded again with the EC2 workspace and
// the profile "test" chosen, an instance is opened and the boxes are measured.
void check_ec2_layout(Smoke* smoke) {
  // Registered before the reload is triggered below, so the measuring script runs in the reloaded
  // page and not in the one about to go away.
  after_load(*smoke->shell, [smoke] {
    GVariantDict args;
    g_variant_dict_init(&args, nullptr);
    g_variant_dict_insert(&args, "deadline", "u", kEc2WaitMs);
    // kWaits goes first because kMeasureEc2 calls `until` at its top level, and a const function
    // cannot be used before its definition has run.
    const std::string script = std::string(kWaits) + kMeasureEc2;
    webkit_web_view_call_async_javascript_function(smoke->shell->web_view(), script.c_str(), -1,
                                                   g_variant_dict_end(&args), nullptr, nullptr, nullptr,
                                                   on_ec2_measured, smoke);
  });
  // No callback is given: the script ends in a reload of its own page, and the load handler above
  // carries the chain on.
  webkit_web_view_evaluate_javascript(smoke->shell->web_view(), kOpenEc2, -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

// A press and a move, then a double click, from the display on the title bar: through GTK and
// WebKit into the start script and the bridge. (x, y): a point of the title bar in the view.
void check_real_input(Smoke* smoke, int x, int y) {
  const FakeInput input = FakeInput::open();
  // Without the extension the step counts as passed and the chain goes straight to the EC2 layout.
  if (!input) {
    smoke->pass("(no X test extension: the title bar was checked with page events only)");
    return check_ec2_layout(smoke);
  }
  // The calls recorded from the page's own events are still in the list; left there, the
  // comparison below would see four entries instead of two.
  smoke->window_calls->clear();
  int ox = 0, oy = 0;
  // The pointer moves in screen positions while x and y count from the view's corner. With the
  // view at (100, 50), a spot at (150, 20) becomes (250, 70).
  gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(smoke->shell->web_view())), &ox, &oy);
  // A double click, then, well after it, a press and a move. The server plays the events out
  // with these pauses (milliseconds) while the loop goes on.
  input.move(ox + x, oy + y);
  input.press(true, 50);
  input.press(false, 40);
  input.press(true, 40);
  input.press(false, 40);
  // The 600 ms gap makes this a new single press; straight after the double click it could count
  // as a third click.
  input.press(true, 600);
  input.move(ox + x + 30, oy + y + 2, 50);
  input.press(false, 50);
  // Pushes the requests out to the display server now instead of leaving them in the client's
  // buffer.
  gdk_display_flush(gdk_display_get_default());
  // The pauses above add up to 50 + 40 + 40 + 40 + 600 + 50 + 50 = 870 ms, so about two seconds
  // remain for the events to reach the page and its calls to come back.
  g_timeout_add(
      3000,
      [](gpointer p) -> gboolean {
        auto* smoke = static_cast<Smoke*>(p);
        // Maximise comes first here, the reverse of on_window_checks, because this step plays the
        // double click before the drag.
        const std::vector<std::string> want = {"plugin:window|internal_toggle_maximize", "plugin:window|start_dragging"};
        if (*smoke->window_calls == want)
          smoke->pass("with the display's own pointer, the title bar drags the window and a double click maximises it");
        else
          smoke->fail("the display's pointer on the title bar asked: " +
                      fmt::format("{}", fmt::join(*smoke->window_calls, ", ")));
        check_ec2_layout(smoke);
        return G_SOURCE_REMOVE;
      },
      smoke);
}

void on_window_checks(GObject* view, GAsyncResult* result, gpointer p) {
  auto* smoke = static_cast<Smoke*>(p);
  Json report = page_report(smoke, view, result, "window");
  // Without a report there is no spot to aim the pointer at, so the input and layout steps are
  // left out.
  if (report.is_null()) return check_navigation(smoke);
  auto expect = [&](bool ok, const std::string& what) { ok ? smoke->pass(what) : smoke->fail(what); };
  const std::vector<std::string> want = {"plugin:window|start_dragging", "plugin:window|internal_toggle_maximize"};
  // Exact equality also covers what must not happen: a call caused by the press without a move, or
  // by the events on the control, would add an entry and fail.
  expect(*smoke->window_calls == want,
         "the title bar drags the window on a press and move and maximises it on a double click; its controls do "
         "neither (" + fmt::format("{}", fmt::join(*smoke->window_calls, ", ")) + ")");
  // Without a control the check above would say nothing about controls, so its absence is a
  // failure.
  expect(report.value("control", false), "the title bar holds a control to check");
  // What on_page_checks' drop of three URIs must turn into: %20 becomes a space, the https address
  // is gone and the position is kept.
  const Json drop = {{"paths", {"/tmp/smoke drop.txt", "/tmp/second"}}, {"position", {{"x", 10.0}, {"y", 20.0}}}};
  const Json& drops = report["drops"];
  // The size test stands before the reads of drops[0], so an empty list fails without being
  // indexed. Two events for the one drop fail as well.
  expect(drops.is_array() && drops.size() == 1 && drops[0].value("event", "") == "calderix://drag-drop" &&
             drops[0]["payload"] == drop,
         "dropped files reached the page as \"calderix://drag-drop\" " + drop.dump());
  const Json& bar = report["titleBar"];
  // Allows for fractional layout: a bar of 1279.6 in a window of 1280 differs by 0.4 and passes.
  // The defaults make missing numbers fail, since 0.0 and -1.0 differ by 1.0, which is not below
  // the limit.
  expect(bar.is_object() && bar.value("top", -1.0) == 0.0 &&
             std::abs(bar.value("width", 0.0) - report.value("innerWidth", -1.0)) < 1.0,
         "the page's title bar is the top edge of the window");
  expect(report.value("reachable", false), "the title bar is uncovered once the welcome dialog is passed");
  const double zoom = webkit_web_view_get_zoom_level(smoke->shell->web_view());
  const Json& spot = report["spot"];
  // The page reports CSS pixels, and the view's zoom scales them: x = 200 at a zoom of 1.25
  // becomes 250 in the view. The cast drops the fraction.
  check_real_input(smoke, static_cast<int>(spot.value("x", 0.0) * zoom), static_cast<int>(spot.value("y", 0.0) * zoom));
}

void on_page_checks(GObject* view, GAsyncResult* result, gpointer p) {
  auto* smoke = static_cast<Smoke*>(p);
  Json report = page_report(smoke, view, result, "page");
  // With no first report nothing later could be judged, so the run ends here with code 1 and frees
  // the state itself, since check_navigation will not be reached.
  if (report.is_null()) {
    smoke->shell->exit(1);
    delete smoke;
    return;
  }
  const std::string start(kStartUrl);
  auto expect = [&](bool ok, const std::string& what) { ok ? smoke->pass(what) : smoke->fail(what); };
  expect(report.value("url", "") == start && report.value("root", false),
         "the page loaded from the embedded assets at " + start);
  expect(report.value("presence", "") == "webkit", "the start script marked the page as inside the shell");
  // This report is not const, so [] on a missing key gives a null, which fails the type test
  // instead of being undefined.
  expect(report["version"].is_string() && !report["version"].get<std::string>().empty(),
         "plugin:app|version round-tripped through the WebKit bridge");
  const Json& folder = report["folder"];
  expect(folder.is_object() && folder.value("ok", false) && folder["value"].is_string(),
         "data_folder_path round-tripped through the dispatcher: " + folder.dump());
  expect(report["delivered"] == Json(42), "an emitted event was delivered back to the page");
  // Both halves are needed: a fetch also fails when there is no network, and the reported
  // connect-src violation is what shows that the policy refused it.
  expect(report.value("fetch", "") == "refused" && report["violation"].is_string() &&
             report["violation"].get<std::string>().starts_with("connect-src"),
         "a fetch to https://example.com was blocked by the security policy");
  expect(report.value("dropListen", false), "the page subscribed to \"calderix://drag-drop\"");
  expect(report.value("dragRegion", false), "the page marked its title bar as the drag region");
  check_window(smoke);
  // kWindowChecks reads from the region element at once and would throw without one, so the
  // window, input and layout steps are skipped.
  if (!report.value("dragRegion", false)) return check_navigation(smoke);
  // Files from another program, dropped at (10, 20): only the file URIs become paths.
  smoke->shell->files_dropped({"file:///tmp/smoke%20drop.txt", "https://example.com/page", "file:///tmp/second"}, 10,
                              20);
  // The drop is sent before this script starts and is not lost, because kPageChecks has already
  // subscribed and collects into window.__smokeDrops. The script waits up to 100 x 20 ms = 2
  // seconds for it.
  webkit_web_view_call_async_javascript_function(smoke->shell->web_view(), kWindowChecks, -1, nullptr, nullptr,
                                                 nullptr, nullptr, on_window_checks, smoke);
}

}  // namespace

void start_smoke_check(GtkShell& shell, SmokeHooks hooks) {
  // Freed by the chain's last step, not here; every callback below runs after this function has
  // returned.
  auto* smoke = new Smoke{&shell, std::move(hooks)};
  // The window calls of the title bar are recorded, not carried out: with no window manager on
  // the test display a move would hold the pointer.
  for (const char* cmd : {"plugin:window|start_dragging", "plugin:window|internal_toggle_maximize"}) {
    // The handler holds its own share of the list, so a title bar call that arrives after the
    // state was deleted still writes to live memory. `cmd` points to a string literal and stays
    // valid too.
    shell.bridge().add_plugin(cmd, [calls = smoke->window_calls, cmd](const CallSource&, const Json&, ReplyHandle reply) {
      calls->emplace_back(cmd);
      // Answers the page so that its call does not stay pending.
      reply.resolve(nullptr);
    });
  }
  // Long enough that the EC2 and ECS pages' own deadlines (kEc2WaitMs each) report first.
  const char* shots = std::getenv("CALDERIX_SMOKE_SHOTS");
  // The waits bounded by kEc2WaitMs add up to 2 x 20 seconds for EC2 and 3 x 20 for the walk, 100
  // in all, which leaves 50 of the 150 for the rest. The user data is the shell and not the state,
  // because this timer is not cancelled when the state is freed.
  g_timeout_add_seconds(
      shots && *shots ? 300 : 150,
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
  // The failing end of the wait. The successful one comes from the page script, which asks the
  // process to exit when the link arrives.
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
          // The script's boolean arrives as text, so "false" from a refused subscription and a
          // script that did not run both end here.
          if (ok != "true") {
            std::fprintf(stderr, "smoke: FAIL could not subscribe to app-link: %s\n", error.c_str());
            static_cast<GtkShell*>(p)->exit(1);
            return;
          }
          std::printf("smoke: ready\n");
          // Output to a pipe is buffered, so without the flush a program waiting for this line
          // might not see it. It is printed after the subscription was confirmed, so a link sent
          // in response finds its listener.
          std::fflush(stdout);
        },
        s);
  });
}

}  // namespace calderix
