/*
 * Feeds hand-made page measurements to the layout judge and compares the text of the findings that
 * fail. Each case starts from one sound measurement and patches the part under test, so the
 * expected list holds exactly what that patch breaks.
 */
#include "shell/smoke_layout.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace calderix {
namespace {

// The workspace as it should be in a 1200 × 800 window: a 300 px list beside the detail, both
// from the title bar (y = 40) to the bottom.
Json sound() {
  // The numbers fit together: the list ends at 48 + 300 = 348, where the detail starts; the detail
  // ends at 348 + 852 = 1200, and both reach 40 + 760 = 800. Change one box and its neighbours may
  // need to move too.
  return Json{{"window", {{"width", 1200}, {"height", 800}}},
              {"rows", {"i-1", "i-2"}},
              {"opened", true},
              {"listText", ""},
              {"list", {{"x", 48}, {"y", 40}, {"width", 300}, {"height", 760}}},
              {"detail", {{"x", 348}, {"y", 40}, {"width", 852}, {"height", 760}}},
              {"tabs", {{"x", 56}, {"y", 90}, {"width", 284}, {"height", 28}}},
              {"clippedTabs", Json::array()}};
}

std::vector<std::string> failures(const Json& measured) {
  std::vector<std::string> out;
  for (const auto& f : judge_ec2_layout(measured))
    if (!f.ok) out.push_back(f.what);
  return out;
}

TEST(SmokeLayout, TheSoundLayoutPassesEveryFinding) {
  const auto findings = judge_ec2_layout(sound());
  // Guards against a judge that returns few or no findings, which would otherwise pass as having
  // no failures.
  EXPECT_GE(findings.size(), 10u);
  EXPECT_EQ(failures(sound()), std::vector<std::string>{});
}

TEST(SmokeLayout, EachFaultNamesTheBoxThatIsWrong) {
  struct Case {
    const char* name;
    Json patch;  // merged into the sound measurement
    std::vector<std::string> want;
  };
  // Each patch keeps its other edges sound. The squeezed list ends at 48 + 120 = 168, so the
  // detail moves there and still ends at 168 + 1032 = 1200, and the tabs end at 160; only the
  // width fails.
  const std::vector<Case> cases = {
      {"detail stacked under the list, with no height",
       {{"detail", {{"x", 48}, {"y", 800}, {"width", 1152}, {"height", 0}}}},
       {"instance detail: beside the list (list ends at x=348.0, detail starts at x=48.0)",
        "instance detail: starts as high as the list (list at y=40.0, detail at y=800.0)"}},
      {"list stops short of the window's height",
       {{"list", {{"x", 48}, {"y", 40}, {"width", 300}, {"height", 472}}}},
       {"instance list: reaches the bottom of the window (bottom at y=512.0, window 800 high)"}},
      {"detail short of the right edge",
       {{"detail", {{"x", 348}, {"y", 40}, {"width", 700}, {"height", 760}}}},
       {"instance detail: reaches the right edge of the window (right at x=1048.0, window 1200 wide)"}},
      {"list squeezed",
       {{"list", {{"x", 48}, {"y", 40}, {"width", 120}, {"height", 760}}},
        {"detail", {{"x", 168}, {"y", 40}, {"width", 1032}, {"height", 760}}},
        {"tabs", {{"x", 56}, {"y", 90}, {"width", 104}, {"height", 28}}}},
       {"instance list: at least 180 wide (measured 120.0)"}},
      {"filter tabs wider than the list",
       {{"tabs", {{"x", 56}, {"y", 90}, {"width", 340}, {"height", 28}}}},
       {"filter tabs: inside the list (tabs from x=56.0 to 396.0, list from x=48.0 to 348.0)"}},
      {"filter tabs cut their counts",
       {{"clippedTabs", {"Running 2", "Stopped 1"}}},
       {"filter tabs: cut off: Running 2, Stopped 1"}},
      {"no detail pane at all", {{"detail", nullptr}}, {"instance detail: no box on the page"}},
  };
  for (const auto& c : cases) {
    Json measured = sound();
    // update() replaces whole top-level entries and does not merge inside them, so a patch has to
    // give all four numbers of a box.
    measured.update(c.patch);
    EXPECT_EQ(failures(measured), c.want) << c.name;
  }
}

// Exactly one failure is wanted, although the patched measurement still holds sound boxes. Rows
// that are null count the same as an empty list.
TEST(SmokeLayout, StopsAtTheFirstMissingStep) {
  struct Case {
    const char* name;
    Json patch;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"no rows",
       {{"rows", Json::array()}, {"listText", "This AWS profile lacks permission"}},
       "instance list: no instances appeared before the deadline; the list reads \"This AWS profile lacks "
       "permission\""},
      {"rows not measured",
       {{"rows", nullptr}},
       "instance list: no instances appeared before the deadline; the list reads \"\""},
      {"detail not opened",
       {{"opened", false}},
       "instance detail: the selected instance did not open before the deadline"},
  };
  for (const auto& c : cases) {
    Json measured = sound();
    measured.update(c.patch);
    EXPECT_EQ(failures(measured), std::vector<std::string>{c.want}) << c.name;
  }
}

}  // namespace
}  // namespace calderix
