// Export and import of page texts through a scripted file dialog: what the dialog is asked,
// what is written and read, the limits, and the identifiers of remembered files.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>

#include "support/command_harness.hpp"
#include "support/temp_home.hpp"

namespace text_files_test {

using namespace calderix;
using namespace calderix::testing;
namespace fs = std::filesystem;

namespace {

// Members are built in order and destroyed in reverse, so home must stay before commands for the
// back end to live entirely within the temporary home.
struct TextFiles : ::testing::Test {
  TempHome home;
  TempDir dir{"calderix-texts."};
  CommandHarness commands;
  FakeShell& shell() { return commands.shell(); }
};

}  // namespace

TEST_F(TextFiles, ExportAsksWithTheProposedNameAndWritesTheTextAsIs) {
  const std::string target = (dir / "out.csv").string();
  // One scripted answer serves both exports below, so the second overwrites the file of the first.
  shell().answer_file_dialogs(std::vector<std::string>{target});
  EXPECT_EQ(commands.ok("export_text_file", {{"fileName", "reports/2024/q1.csv"}, {"contents", "a,b\r\n\xc3\xa9"}}), target);
  EXPECT_EQ(read_file(target), "a,b\r\n\xc3\xa9");
  // An empty name falls back to "export", and the extension loses its leading dots and its
  // capitals, giving export.json.
  EXPECT_TRUE(commands.ok("export_text_file", {{"fileName", ""}, {"contents", "x"}, {"extension", "..JSON"}}) == target);
  const auto asked = shell().file_dialogs();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_TRUE(asked[0].save);
  EXPECT_EQ(asked[0].default_path, "q1.csv");
  EXPECT_EQ(asked[0].filters[0].name, "CSV");
  EXPECT_EQ(asked[1].default_path, "export.json");
  EXPECT_EQ(asked[1].filters[0].extensions, std::vector<std::string>{"json"});

  // No answer stands for a cancelled dialog, which gives null and not an error.
  shell().answer_file_dialogs(std::nullopt);
  EXPECT_TRUE(commands.ok("export_text_file", {{"fileName", "a.csv"}, {"contents", "x"}}).is_null());
  shell().answer_file_dialogs(std::vector<std::string>{"file:///tmp/x.csv"});
  EXPECT_EQ(commands.refused("export_text_file", {{"fileName", "a.csv"}, {"contents", "x"}}),
            "The chosen location is not a local file");
  // Parent folders are not created for the user; the system's own reason ends the sentence.
  shell().answer_file_dialogs(std::vector<std::string>{(dir / "no/such/folder.csv").string()});
  EXPECT_EQ(commands.refused("export_text_file", {{"fileName", "a.csv"}, {"contents", "x"}}),
            "Could not save the file: No such file or directory");
}

TEST_F(TextFiles, ImportReadsUpTo50FilesAndRemembersThemWhenAsked) {
  std::vector<std::string> picked;
  // One more than the limit: the whole pick is refused, with no cut to the first 50.
  for (int i = 0; i < 51; ++i) {
    picked.push_back((dir / fmt::format("f{}.json", i)).string());
    std::ofstream(picked.back()) << fmt::format("{{\"n\":{}}}", i);
  }
  std::ofstream(dir / "big.json", std::ios::binary) << std::string((1u << 20) + 1, ' ');
  shell().answer_file_dialogs(picked);
  EXPECT_EQ(commands.refused("import_text_file", {{"extension", "json"}}), "Pick at most 50 files at a time.");
  picked.resize(50);
  // A file that is too large spoils only its own record, which carries an error and no sourceId
  // although remembering was asked for.
  picked[1] = (dir / "big.json").string();
  shell().answer_file_dialogs(picked);
  const Json records = commands.ok("import_text_file", {{"extension", "json"}, {"remember", true}});
  ASSERT_EQ(records.size(), 50u);
  // The identifier differs on each run, so only the text before it is compared.
  EXPECT_EQ(records[0].dump().rfind(R"({"fileName":"f0.json","contents":"{\"n\":0}","sourceId":")", 0), 0u) << records[0];
  EXPECT_EQ(records[1].dump(), R"({"fileName":"big.json","contents":"","error":"The file is larger than 1 MB"})");
  EXPECT_TRUE(shell().file_dialogs().back().multiple);
  EXPECT_EQ(shell().file_dialogs().back().filters[0].name, "JSON");

  const std::string id = records[2]["sourceId"];
  std::ofstream(picked[2], std::ios::trunc) << "changed";
  // The identifier leads to the file, not to a stored copy, so the changed text comes back.
  EXPECT_EQ(commands.ok("reread_import_source", {{"sourceId", id}}).dump(),
            fmt::format(R"({{"fileName":"f2.json","contents":"changed","sourceId":"{}"}})", id));
  fs::remove(picked[2]);
  // A vanished file and a forgotten identifier both read as null, so a caller cannot tell them
  // apart. Forgetting still works after the file is gone.
  EXPECT_TRUE(commands.ok("reread_import_source", {{"sourceId", id}}).is_null());
  EXPECT_TRUE(commands.call_now("forget_import_source", {{"sourceId", id}}).ok);
  EXPECT_TRUE(commands.ok("reread_import_source", {{"sourceId", id}}).is_null());
  EXPECT_EQ(commands.call_now("forget_import_source", {}).value, "command forget_import_source missing required key sourceId");

  shell().answer_file_dialogs(std::vector<std::string>{picked[0]});
  EXPECT_FALSE(commands.ok("import_text_file", {})[0].contains("sourceId"));
  shell().answer_file_dialogs(std::nullopt);
  // A cancelled import gives an empty list, where a cancelled export gives null.
  EXPECT_EQ(commands.ok("import_text_file", {}), Json::array());
}

}  // namespace text_files_test
