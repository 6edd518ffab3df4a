// The checks every host shares, seen through the test shell: what they let through reaches the
// host's own step, what they refuse never does.
#include "shell/shell.hpp"

#include <gtest/gtest.h>

#include "support/fake_shell.hpp"

namespace calderix {
namespace {

using testing::FakeShell;

const unsigned char kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13};
// Twelve bytes, as many as kPng, so its refusal cannot be due to its length.
const unsigned char kGif[] = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0};

// Letters, "-", "/", ":" and "_" pass. An empty name, a space, a dot, a letter outside ASCII or a
// line break drops the event without an error.
TEST(ShellChecks, EventsWithNamesThePagesCannotHearAreDropped) {
  FakeShell shell;
  for (const char* name : {"app-link", "calderix://drag-drop", "permissions:denied", "a_b/c"}) shell.emit(name, 1);
  for (const char* name : {"", "app link", "app.link", "ünïcode", "x\n"}) shell.emit(name, 1);
  std::vector<std::string> heard;
  for (const auto& e : shell.events()) heard.push_back(e.name);
  EXPECT_EQ(heard, (std::vector<std::string>{"app-link", "calderix://drag-drop", "permissions:denied", "a_b/c"}));
}

// The label must match exactly, case included, so "Main" is refused too. Show and ToggleMaximize
// are the only calls for "main", and they arrive in order.
TEST(ShellChecks, OnlyTheMainWindowIsOperated) {
  FakeShell shell;
  shell.window_op("main", WindowOp::Show);
  shell.window_op("other", WindowOp::Hide);
  shell.window_op("", WindowOp::Hide);
  shell.window_op("Main", WindowOp::Hide);
  shell.window_op("main", WindowOp::ToggleMaximize);
  const auto ops = shell.window_ops();
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_EQ(ops[0].second, WindowOp::Show);
  EXPECT_EQ(ops[1].second, WindowOp::ToggleMaximize);
}

TEST(ShellChecks, OnlyPngPicturesReachTheWindows) {
  FakeShell shell;
  shell.set_window_icon({});
  shell.set_window_icon(kGif);
  shell.set_window_icon(std::span(kPng, 8));  // the signature alone is no picture
  shell.set_window_icon(kPng);
  // The fake records sizes, so a single entry of 12 shows that the three calls before it were
  // stopped.
  EXPECT_EQ(shell.window_icons(), std::vector<std::size_t>{sizeof kPng});
}

TEST(ShellChecks, AMenuBarItemNeedsAName) {
  FakeShell shell;
  TrayModel unnamed;
  unnamed.title = " 1";
  // A title alone is not enough, and the refused model leaves no item behind.
  EXPECT_FALSE(shell.set_tray(unnamed));
  EXPECT_FALSE(shell.tray());
  TrayModel named = unnamed;
  named.id = "tray";
  EXPECT_TRUE(shell.set_tray(named));
  ASSERT_TRUE(shell.tray());
  EXPECT_TRUE(shell.set_tray(std::nullopt));  // removing needs none
  EXPECT_FALSE(shell.tray());
}

TEST(ShellChecks, OpenUrlAnswersTheHostsFailure) {
  FakeShell shell;
  EXPECT_EQ(shell.open_url(""), std::optional<std::string>("nothing to open"));
  EXPECT_EQ(shell.open_url("https://example.com"), std::nullopt);
  shell.fail_open_url("No such file or directory");
  EXPECT_EQ(shell.open_url("/tmp"), std::optional<std::string>("No such file or directory"));
  // The empty URL is missing because it was refused before the host's step. "/tmp" is listed
  // although it failed, since that failure came from the host itself.
  EXPECT_EQ(shell.opened_urls(), (std::vector<std::string>{"https://example.com", "/tmp"}));
}

}  // namespace
}  // namespace calderix
