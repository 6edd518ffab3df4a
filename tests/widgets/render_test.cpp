/*
 * Draws widgets onto in-memory cairo surfaces and checks both the recorded elements and the pixels
 * that came out. The builders make display values, render() feeds them through render_widget, and
 * the resulting Render keeps the surface next to the element list, so a test can look up an
 * element by role and then count coloured pixels inside its box. Two tests drive a Painter
 * directly, to reach draw_message and draw_symbol without the whole widget. Times hang off one
 * fixed clock value, so texts such as "just now" do not depend on when the tests run.
 */
#include "widgets/render/widget_renderer.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "widgets/render/symbols.hpp"
#include "widgets/render/views.hpp"

namespace calderix::widgets::render {
namespace {

// Passed to the renderer as the current time. The builders set their own times relative to it:
// watching() goes back 30 seconds, which is under a minute and so reads "just now".
constexpr Millis kNow = 1'768'478'400'000;

// One widget rendered to an image surface, with what was drawn.
struct Render {
  // The surface is owned here, so its pixels stay readable after the drawing context is gone. It
  // starts null with its deleter already set, because render() creates the object first and fills
  // it with reset().
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface{nullptr, &cairo_surface_destroy};
  Rendered out;

  // nth counts from zero among elements of the same role. The role is compared first, so nth drops
  // only on a match: for nth = 2 the first two matches lower it to 0 and the third is returned. A
  // missing element throws, which fails the test instead of giving a dangling result. The
  // reference points into out, so the Render must outlive it.
  const Element& find(std::string_view role, std::size_t nth = 0) const {
    for (const auto& e : out.elements) {
      if (e.role == role && nth-- == 0) return e;
    }
    throw std::runtime_error("no element " + std::string(role));
  }
  std::size_t count(std::string_view role) const {
    std::size_t n = 0;
    for (const auto& e : out.elements) n += e.role == role;
    return n;
  }
  // Pixels inside the box that are exactly this colour.
  int pixels(const Box& box, const Rgb& c) const {
    // Cairo requires a flush before the pixel memory is read directly, otherwise pending drawing
    // might not have reached it.
    cairo_surface_flush(surface.get());
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    int n = 0;
    // Both edges are cut to whole pixels. A box from y = 16 to 45.7 scans rows 16 to 44, so a
    // partly covered last row is left out of the count.
    for (int y = static_cast<int>(box.y); y < static_cast<int>(box.y + box.h); ++y) {
      for (int x = static_cast<int>(box.x); x < static_cast<int>(box.x + box.w); ++x) {
        // The stride is in bytes and may exceed the width times four, so the row is found on the
        // byte pointer and x is added only after the cast to 32-bit pixels.
        const auto* px = reinterpret_cast<const std::uint32_t*>(data + y * stride) + x;
        // ARGB32 keeps alpha in the top byte of a native 32-bit word. Requiring 0xFF there and an
        // exact colour means that blended edge pixels do not count, which is why the tests ask for
        // a minimum number of pixels and not for a full box.
        n += *px == (0xFF000000u | (c.r << 16) | (c.g << 8) | c.b);
      }
    }
    return n;
  }
};

// The surface is made as wide as the renderer says the size is, and the font is fixed so that
// measured text is comparable between tests. The context is destroyed before returning; the
// surface lives on in the result.
Render render(WidgetKind kind, WidgetSize size, AnyDisplay display, bool locked = false) {
  Render r;
  r.surface.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, widget_width(size), kWidgetHeight));
  cairo_t* cr = cairo_create(r.surface.get());
  r.out = render_widget(cr, RenderRequest{kind, size, std::move(display), kNow, locked, "DejaVu Sans"});
  cairo_destroy(cr);
  return r;
}

// firing and alarms are independent: the first is the number shown as the count, the second is how
// many alarm entries are available to list. Tests use unequal values to tell which of the two a
// text comes from. The constant 3 is what appears as "3 watched".
AlarmsDisplay watching(std::int64_t firing, std::size_t alarms, std::int64_t paused = 0, bool stale = false) {
  AlarmsDisplay d;
  d.kind = AlarmsDisplay::Case::Watching;
  d.watching = {firing, 3, paused, kNow - 30'000, stale, {}};
  for (std::size_t i = 0; i < alarms; ++i) {
    d.watching.alarms.push_back({"alarm-" + std::to_string(i), "prod", "eu-west-1", std::nullopt, ""});
  }
  return d;
}

// The medium layout is checked as columns: the count fits between 16 and 134, the one-pixel
// divider stands 14 further on at 148, and the list begins at least 14 past the divider's right
// edge, at 163.
TEST(Render, AlarmsMediumLayout) {
  const auto r = render(WidgetKind::Alarms, WidgetSize::Medium, watching(12, 5, 2));
  EXPECT_EQ(r.out.link, std::optional<std::string>("calderix://alarms"));
  EXPECT_EQ(r.out.display_case, "watching");
  const auto& count = r.find("count");
  EXPECT_EQ(count.text, "12");
  EXPECT_EQ(count.color, palette::danger);
  EXPECT_LE(count.box.right(), 16 + 118);
  EXPECT_GT(r.pixels(count.box, palette::danger), 50);
  const auto& divider = r.find("divider");
  EXPECT_DOUBLE_EQ(divider.box.x, 16 + 118 + 14);
  EXPECT_DOUBLE_EQ(divider.box.w, 1);
  EXPECT_DOUBLE_EQ(divider.box.h, 170 - 32);
  EXPECT_GT(r.pixels(divider.box, palette::divider), 100);
  EXPECT_EQ(r.count("alarmName"), 3u);
  // The remainder is taken from the firing total, not from the listed alarms: 12 firing less 3
  // rows gives 9, where the 5 entries would have given 2.
  EXPECT_EQ(r.find("more").text, "+9 more");
  EXPECT_GE(r.find("alarmName").box.x, divider.box.right() + 14);
  // The paused notice sits above the watched line, which counts the targets.
  EXPECT_LT(r.find("paused").box.bottom(), r.find("watched").box.y + 0.01);
  EXPECT_EQ(r.find("watched").text, "3 watched \u00b7 just now");
  EXPECT_EQ(r.find("paused").text, "Paused \u00b7 sign in");
}

// Rows stop at three. With 4 firing and 5 entries the rest is 4 - 3 = 1, and with 3 and 3 nothing
// is left, so no "more" element may exist at all. When there are no entries, the text in place of
// the list depends on whether the firing count is zero.
TEST(Render, AlarmsListCases) {
  struct Case {
    std::int64_t firing;
    std::size_t alarms;
    std::size_t rows;
    std::optional<std::string> more;
    std::optional<std::string> empty;
  } cases[] = {
      {3, 3, 3, std::nullopt, std::nullopt},
      {4, 5, 3, "+1 more", std::nullopt},
      {0, 0, 0, std::nullopt, "No watched alarms are in ALARM."},
      {5, 0, 0, "+2 more", "5 firing"},
  };
  for (const auto& c : cases) {
    const auto r = render(WidgetKind::Alarms, WidgetSize::Medium, watching(c.firing, c.alarms));
    EXPECT_EQ(r.count("alarmName"), c.rows) << c.firing;
    if (c.empty) {
      EXPECT_EQ(r.find("emptyList").text, *c.empty);
    }
    if (c.more && c.alarms > 0) {
      EXPECT_EQ(r.find("more").text, *c.more);
    }
    if (!c.more) {
      EXPECT_EQ(r.count("more"), 0u);
    }
  }
}

// The count starts at size 44 and may shrink to 22 to stay in its 118-wide column. One digit fits
// at full size, six digits fit after shrinking, and nineteen digits do not fit even at 22, so the
// text itself is cut and gets an ellipsis.
TEST(Render, CountShrinksToHalfItsSizeBeforeItIsCut) {
  struct Case {
    std::int64_t firing;
    bool shrunk;
    bool cut;
  } cases[] = {{7, false, false}, {123456, true, false}, {1234567890123456789, true, true}};
  for (const auto& c : cases) {
    const auto r = render(WidgetKind::Alarms, WidgetSize::Medium, watching(c.firing, 3));
    const auto& count = r.find("count");
    EXPECT_EQ(count.size < 44, c.shrunk) << c.firing;
    EXPECT_GE(count.size, 22) << c.firing;
    EXPECT_LE(count.box.right(), 16 + 118 + 0.01) << c.firing;
    EXPECT_EQ(count.text.find("\u2026") != std::string::npos, c.cut) << count.text;
  }
}

// Zero firing shows a green check symbol only while the data is fresh. Stale data must not claim
// all is well, so the same symbol and the count turn to the tertiary colour and a warning-coloured
// "Last updated" appears.
TEST(Render, AllClearAndStaleColours) {
  const auto fresh = render(WidgetKind::Alarms, WidgetSize::Small, watching(0, 0));
  const auto& check = fresh.find("symbol");
  EXPECT_EQ(check.text, "checkmark.circle.fill");
  EXPECT_GT(fresh.pixels(check.box, palette::success), 50);
  EXPECT_EQ(fresh.find("count").color, palette::primary);

  const auto stale = render(WidgetKind::Alarms, WidgetSize::Small, watching(0, 0, 0, true));
  // The whole 170 by 170 widget is scanned here, not just the symbol's box, so a green pixel
  // anywhere would fail.
  EXPECT_EQ(stale.pixels(Box{0, 0, 170, 170}, palette::success), 0);
  EXPECT_GT(stale.pixels(stale.find("symbol").box, palette::tertiary), 50);
  EXPECT_EQ(stale.find("count").color, palette::tertiary);
  EXPECT_EQ(stale.find("lastUpdated").text, "Last updated");
  EXPECT_EQ(stale.find("lastUpdated").color, palette::warning);
}

// The detail is "word " followed by 220 letters without a space, so it can fill its lines only if
// the long run is broken inside the word. The heading stays at the top margin of 16 while the
// detail ends at the bottom margin, 170 - 16 = 154.
TEST(Render, MessageKeepsHeadingAtTopAndCutsDetailToThreeLines) {
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 170, 170), &cairo_surface_destroy);
  cairo_t* cr = cairo_create(surface.get());
  Painter p(cr, "DejaVu Sans");
  const Box area = content_box(170, 170);
  const std::string five_lines(220, 'w');
  draw_message(p, {"CloudWatch alarm", "pin.slash", "Not pinned", "word " + five_lines}, area);
  // One line of size 11 text is measured with the same painter, as the yardstick for the detail's
  // height. It has to happen before the context is destroyed; the recorded elements are still read
  // afterwards.
  const auto one_line = p.fit("Ag", {11, Weight::Regular, palette::tertiary, 1}, 100).height;
  cairo_destroy(cr);
  const auto& elements = p.elements();
  EXPECT_EQ(elements.at(0).role, "heading");
  EXPECT_DOUBLE_EQ(elements.at(0).box.y, 16);
  const auto& detail = elements.back();
  EXPECT_EQ(detail.role, "detail");
  // The ellipsis takes three bytes in UTF-8, so the last three bytes are compared.
  EXPECT_EQ(detail.text.substr(detail.text.size() - 3), "\u2026");
  EXPECT_LE(detail.box.h, 3 * one_line + 0.5);
  // More than two lines and, by the check above, at most three: together they pin the detail to
  // three lines.
  EXPECT_GT(detail.box.h, 2 * one_line);
  EXPECT_NEAR(detail.box.bottom(), 154, 0.01);
}

// Builds a pinned alarm that strains several paths at once: a label too long for either size, and
// a name with a space and a slash that must be escaped in the link. The latest point is copied
// from the last one, so the points have to be filled first; the footer then shows 85 against the
// threshold of 80.
AlarmPinDisplay alarm_pin(std::optional<std::string> state, bool auth_expired = false) {
  AlarmPinDisplay d;
  d.kind = AlarmPinDisplay::Case::Pinned;
  d.pinned.updated = kNow - 10'000;
  auto& p = d.pinned.pin;
  p.id = "pin";
  p.label = "orders-database-primary-cluster-cpu-utilization-high-in-eu-west-1-production-zone";
  p.profile = "prod";
  p.region = "eu-west-1";
  p.alarmName = "db cpu/high";
  p.state = std::move(state);
  p.metricName = "CPUUtilization";
  p.threshold = 80;
  p.unit = "Percent";
  p.points = {{kNow - 600'000, 70}, {kNow - 300'000, 91.25}, {kNow, 85}};
  p.latest = p.points.back();
  p.authExpired = auth_expired;
  return d;
}

// Every state is drawn in both sizes. An expired sign-in keeps the state text but takes its colour
// away, as the last row shows: "In alarm" in the tertiary colour instead of danger.
TEST(Render, AlarmPinStatesByColour) {
  struct Case {
    std::optional<std::string> state;
    bool auth_expired;
    std::string text;
    Rgb color;
  } cases[] = {
      {"ALARM", false, "In alarm", palette::danger},
      {"OK", false, "OK", palette::success},
      {"INSUFFICIENT_DATA", false, "Insufficient data", palette::tertiary},
      {std::nullopt, false, "Unknown", palette::tertiary},
      {"ALARM", true, "In alarm", palette::tertiary},
  };
  for (const auto& c : cases) {
    for (const auto size : {WidgetSize::Small, WidgetSize::Medium}) {
      const auto r = render(WidgetKind::Alarm, size, alarm_pin(c.state, c.auth_expired));
      const auto& state = r.find("state");
      EXPECT_EQ(state.text, c.text);
      EXPECT_EQ(state.color, c.color) << c.text;
      EXPECT_GT(r.pixels(r.find("badgeDot").box, c.color), 5) << c.text;
      // Expired sign-in is tested first because it outranks the state. After it, ALARM gives
      // danger, and the other states, including a missing one, share the accent colour.
      EXPECT_EQ(r.find("chart").color, c.auth_expired ? palette::tertiary
                                       : c.state == "ALARM" ? palette::danger
                                                            : palette::accent);
      if (c.auth_expired) {
        EXPECT_EQ(r.find("problem").text, "Sign in to prod");
      } else {
        // Twelve is a byte count: "85% / 80% " is ten bytes and the middle dot after it takes two
        // in UTF-8. The comparison stops there, before the rest of the footer.
        EXPECT_EQ(r.find("footer").text.substr(0, 12), "85% / 80% \u00b7");
      }
      EXPECT_EQ(r.out.link, std::optional<std::string>("calderix://alarms/db%20cpu%2Fhigh?profile=prod&region=eu-west-1"));
    }
  }
}

// The label is shortened in the middle, so labels that differ only at the end stay
// distinguishable. The test looks for the opening "orders-", an ellipsis somewhere, and the
// closing "zone".
TEST(Render, LongLabelKeepsHeadAndTail) {
  const auto r = render(WidgetKind::Alarm, WidgetSize::Medium, alarm_pin("OK"));
  const auto& label = r.find("label");
  EXPECT_EQ(label.text.rfind("orders-", 0), 0u) << label.text;
  EXPECT_NE(label.text.find("\u2026"), std::string::npos) << label.text;
  EXPECT_EQ(label.text.substr(label.text.size() - 4), "zone") << label.text;
  EXPECT_LE(label.box.w, 128);
}

// One pin is changed step by step and rendered three times: healthy, with an error, and without
// data. The latest value of 42.5 differs from the last point's 6, which shows that the large value
// comes from latest. The statistics come from the points: lowest 1, highest 6, mean (1 + 2 + 6) /
// 3 = 3.
TEST(Render, MetricValueAndProblems) {
  MetricDisplay d;
  d.kind = MetricDisplay::Case::Pinned;
  d.pinned.updated = kNow;
  auto& pin = d.pinned.pin;
  pin.id = "m-1";
  pin.label = "CPU";
  pin.stat = "Average";
  pin.unit = "Percent";
  pin.points = {{kNow - 1000, 1}, {kNow - 500, 2}, {kNow, 6}};
  pin.latest = SnapshotPoint{kNow, 42.5};
  auto r = render(WidgetKind::Metric, WidgetSize::Medium, d);
  EXPECT_EQ(r.find("value").text, "42.5%");
  EXPECT_EQ(r.find("value").color, palette::primary);
  EXPECT_GT(r.pixels(r.find("value").box, palette::primary), 50);
  EXPECT_EQ(r.find("statValue", 0).text, "1%");
  EXPECT_EQ(r.find("statValue", 1).text, "6%");
  EXPECT_EQ(r.find("statValue", 2).text, "3%");
  EXPECT_EQ(r.out.link, std::optional<std::string>("calderix://cloudwatch/metric?pin=m-1"));

  // An error leaves the old value in place but greys it and the chart; not one pixel of the
  // primary colour may remain in the value's box.
  pin.error = "Throttled";
  r = render(WidgetKind::Metric, WidgetSize::Small, d);
  EXPECT_EQ(r.find("value").color, palette::tertiary);
  EXPECT_EQ(r.pixels(r.find("value").box, palette::primary), 0);
  EXPECT_EQ(r.find("problem").text, "Throttled");
  EXPECT_EQ(r.find("chart").color, palette::tertiary);

  // The error is cleared first, so this step exercises missing data alone. The value and the three
  // statistics fall back to a dash.
  pin.error.reset();
  pin.points.clear();
  pin.latest.reset();
  r = render(WidgetKind::Metric, WidgetSize::Medium, d);
  EXPECT_EQ(r.find("value").text, "\u2014");
  EXPECT_EQ(r.find("footer").text, "No recent data");
  EXPECT_EQ(r.find("chart").text, "empty");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(r.find("statValue", i).text, "\u2014");
}

// Exactly four elements may be drawn, so a value or label slipping through beside the lock message
// would fail the count.
TEST(Render, LockedShowsTheLockMessageOnly) {
  const auto r = render(WidgetKind::Metric, WidgetSize::Small, MetricDisplay{}, true);
  EXPECT_EQ(r.find("heading").text, "CloudWatch metric");
  EXPECT_EQ(r.find("symbol").text, "lock.fill");
  EXPECT_EQ(r.find("title").text, "Hidden while locked");
  EXPECT_EQ(r.find("detail").text, "Unlock your computer to see it.");
  EXPECT_EQ(r.out.elements.size(), 4u);
}

}  // namespace
}  // namespace calderix::widgets::render

namespace calderix::widgets::render {
namespace {

// Each symbol is drawn 24 units large at (8, 8) on a 40 by 40 surface, which leaves an 8 pixel
// margin on each side where stray drawing would show up.
TEST(Render, EverySymbolDrawsInItsBox) {
  const char* names[] = {"bell.slash", "checkmark.circle.fill", "pause.circle.fill", "pin.slash", "hand.tap", "lock.fill",
                         "person.crop.circle.badge.exclamationmark", "exclamationmark.triangle.fill"};
  for (const char* name : names) {
    EXPECT_TRUE(is_known_symbol(name));
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 40), &cairo_surface_destroy);
    cairo_t* cr = cairo_create(surface.get());
    Painter p(cr, "DejaVu Sans");
    const Box box = draw_symbol(p, name, 8, 8, 24, palette::warning);
    cairo_destroy(cr);
    cairo_surface_flush(surface.get());
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    int inside = 0, outside = 0;
    for (int y = 0; y < 40; ++y) {
      for (int x = 0; x < 40; ++x) {
        // The surface starts fully transparent, so any non-zero pixel counts as drawn, faint
        // blended edges included. That makes the demand for zero pixels outside the box strict.
        const bool drawn = reinterpret_cast<const std::uint32_t*>(data + y * stride)[x] != 0;
        const bool in_box = x >= box.x && x < box.right() && y >= box.y && y < box.bottom();
        (in_box ? inside : outside) += drawn;
      }
    }
    EXPECT_GT(inside, 40) << name;
    EXPECT_EQ(outside, 0) << name;
    EXPECT_EQ(p.elements().at(0).text, name);
  }
  EXPECT_FALSE(is_known_symbol("star.fill"));
}

}  // namespace
}  // namespace calderix::widgets::render
