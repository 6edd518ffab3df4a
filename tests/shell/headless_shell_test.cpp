// The headless host's questions: declined unless a page test asked for them to be accepted;
// a message without a choice is always acknowledged. Its zoom is left to the page.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <optional>
#include <string>
#include <vector>

#include "shell/headless/headless_shell.hpp"

namespace calderix {
namespace {

std::optional<bool> answer(HeadlessShell& shell, bool confirm) {
  std::optional<bool> got;
  MessageDialog dialog;
  dialog.title = "Allow writes";
  dialog.message = "Allow writes on this connection?";
  dialog.confirm = confirm;
  shell.message_dialog(dialog, [&](bool ok) { got = ok; });
  return got;
}

TEST(HeadlessShellQuestions, DeclinedUnlessAcceptedForTests) {
  struct Case {
    bool accept_for_tests;
    bool confirm;
    bool expected;
  };
  for (const auto& c : {Case{false, true, false}, Case{false, false, true}, Case{true, true, true}, Case{true, false, true}}) {
    boost::asio::io_context io;
    HeadlessShell shell(io);
    if (c.accept_for_tests) shell.accept_questions_for_tests();
    EXPECT_EQ(answer(shell, c.confirm), std::optional<bool>(c.expected)) << c.accept_for_tests << c.confirm;
  }
}

// Save dialogs are cancelled unless a page test named a folder; open dialogs are always cancelled.
TEST(HeadlessShellDialogs, SaveAnswersTheTestFolderOnlyWhenAsked) {
  struct Case {
    const char* folder;
    bool save;
    const char* proposed;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"", true, "a.txt", std::nullopt},
      {"/tmp/out", true, "a.txt", "/tmp/out/a.txt"},
      {"/tmp/out", true, "/elsewhere/archive.zip", "/tmp/out/archive.zip"},
      {"/tmp/out", true, "", "/tmp/out/download"},
      {"/tmp/out", false, "a.txt", std::nullopt},
  };
  for (const auto& c : cases) {
    boost::asio::io_context io;
    HeadlessShell shell(io);
    if (*c.folder) shell.answer_save_dialogs_for_tests(c.folder);
    FileDialog dialog;
    dialog.save = c.save;
    dialog.default_path = c.proposed;
    std::optional<std::string> got;
    bool called = false;
    shell.file_dialog(dialog, [&](std::optional<std::vector<std::string>> paths) {
      called = true;
      if (paths && paths->size() == 1) got = paths->front();
    });
    EXPECT_TRUE(called);
    EXPECT_EQ(got, c.expected) << c.folder << " " << c.proposed;
  }
}

// No window to scale: asked by a page test, the page is told to zoom its own content; otherwise
// the zoom is taken as done.
TEST(HeadlessShellZoom, LeavesTheScalingToThePageWhenAsked) {
  for (const bool asked : {false, true}) {
    boost::asio::io_context io;
    HeadlessShell shell(io);
    if (asked) shell.leave_zoom_to_page_for_tests();
    for (const double factor : {1.0, 1.15, 1.3}) EXPECT_EQ(shell.set_zoom(kMainWindow, factor), !asked) << factor;
  }
}

}  // namespace
}  // namespace calderix
