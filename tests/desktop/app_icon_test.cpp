#include <gtest/gtest.h>

#include "desktop/app_icon.hpp"
#include "core/errors.hpp"
#include "support/fake_shell.hpp"

namespace calderix::desktop {
namespace {

bool is_png(std::span<const unsigned char> b) {
  static const unsigned char sig[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return b.size() > 24 && std::equal(std::begin(sig), std::end(sig), b.begin());
}
unsigned png_width(std::span<const unsigned char> b) { return (b[16] << 24) | (b[17] << 16) | (b[18] << 8) | b[19]; }

TEST(AppIcon, VariantsAreDistinctPictures) {
  for (auto v : {AppIconVariant::Dark, AppIconVariant::Light, AppIconVariant::Vermilion}) {
    ASSERT_TRUE(is_png(app_icon_png(v)));
    EXPECT_EQ(png_width(app_icon_png(v)), 1024u);
  }
  EXPECT_NE(app_icon_png(AppIconVariant::Light).size(), app_icon_png(AppIconVariant::Dark).size());
  ASSERT_TRUE(is_png(tray_icon_png()));
  EXPECT_EQ(png_width(tray_icon_png()), 44u);
}

TEST(AppIcon, UnknownVariantsAreRefused) {
  testing::FakeShell shell;
  for (auto bad : {"Dark", "", "blue", "light "}) {
    try {
      set_app_icon(shell, bad);
      FAIL() << bad;
    } catch (const UserError& e) {
      EXPECT_STREQ(e.what(), "Unknown app icon.");
    }
  }
}

TEST(AppIcon, AShellWhoseLoopHasEndedIsNamed) {
  testing::FakeShell shell;
  shell.end_main_loop();
  try {
    set_app_icon(shell, "light");
    FAIL() << "no refusal";
  } catch (const UserError& e) {
    EXPECT_STREQ(e.what(), "Could not change the app icon.");
  }
  EXPECT_TRUE(shell.window_icons().empty());
}

TEST(AppIcon, ChangeReachesTheShellsWindows) {
  testing::FakeShell shell;  // runs main-thread work at once
  for (auto v : {"light", "vermilion", "dark"}) EXPECT_NO_THROW(set_app_icon(shell, v));
  const std::vector<std::size_t> expected = {app_icon_png(AppIconVariant::Light).size(),
                                             app_icon_png(AppIconVariant::Vermilion).size(),
                                             app_icon_png(AppIconVariant::Dark).size()};
  EXPECT_EQ(shell.window_icons(), expected);  // "dark" ends on the program's own icon
}

}  // namespace
}  // namespace calderix::desktop
