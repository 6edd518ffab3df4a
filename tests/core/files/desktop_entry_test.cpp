// The entries the program writes read back through GLib's own desktop-entry loader with the
// argument list that was written, whatever the program's path holds.
#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>

#include <fstream>

#include "core/files/desktop_entry.hpp"
#include "support/temp_home.hpp"

namespace calderix {
namespace {

namespace fs = std::filesystem;

// What a launcher runs for the entry: its Exec value as GLib's key file reads it (a value it
// cannot interpret is refused), %% taken as %, split by shell rules, as GLib's launcher does
// (after field codes, of which these entries have none).
std::vector<std::string> launched_argv(const fs::path& file) {
  GKeyFile* keys = g_key_file_new();
  GError* error = nullptr;
  gchar* value = nullptr;
  if (g_key_file_load_from_file(keys, file.c_str(), G_KEY_FILE_NONE, &error))
    value = g_key_file_get_string(keys, "Desktop Entry", "Exec", &error);
  g_key_file_free(keys);
  const bool refused = error != nullptr || value == nullptr;
  if (error) g_error_free(error);
  const std::string exec = value ? value : "";
  g_free(value);
  if (refused) return {"<refused by GLib>"};
  std::string expanded;
  for (std::size_t i = 0; i < exec.size(); ++i) {
    expanded += exec[i];
    if (exec[i] == '%' && i + 1 < exec.size() && exec[i + 1] == '%') ++i;
  }
  gint argc = 0;
  gchar** argv = nullptr;
  if (!g_shell_parse_argv(expanded.c_str(), &argc, &argv, nullptr)) return {"<not shell words>"};
  std::vector<std::string> out(argv, argv + argc);
  g_strfreev(argv);
  return out;
}

// GLib's application loader takes the entry (it also finds the program it names; it looks for
// a program path with % before undoing %%, so such a path is checked by launched_argv alone).
bool loads_as_application(const fs::path& file) {
  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(file.c_str());
  if (info) g_object_unref(info);
  return info != nullptr;
}

void make_program(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "#!/bin/sh\n";
  fs::permissions(path, fs::perms::owner_all);
}

TEST(DesktopEntry, ExecReadsBackAsTheArgumentsWritten) {
  testing::TempDir dir{"calderix-entry-"};
  struct Case {
    std::string program;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"plain/calderix", {}},
      {"with space/Cal derix", {}},
      {"dollar/cal$derix", {"$HOME"}},
      {"quote/cal\"derix", {"say \"hi\""}},
      {"backtick/cal`id`derix", {}},
      {"backslash/cal\\derix", {"a\\b"}},
      {"percent/100%/cal%uderix", {"%f", "50%"}},
      {"single/it's/calderix", {"don't"}},
      {"mixed/$ \" ` \\ % ' ; & | * ? # ( ) < > ~/calderix", {"", "--flag=a b"}},
  };
  for (const auto& c : cases) {
    const fs::path program = dir.path() / c.program;
    make_program(program);
    std::vector<std::string> argv{program.string()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const fs::path file = dir.path() / "entry.desktop";
    write_desktop_entry(file, DesktopEntry{.name = "Calderix", .comment = "", .exec = argv, .icon = "dev.calderix.Calderix", .extra = {}});
    EXPECT_EQ(launched_argv(file), argv) << c.program << "\n" << testing::read_file(file);
    if (c.program.find('%') == std::string::npos) {
      EXPECT_TRUE(loads_as_application(file)) << c.program;
    }
    EXPECT_TRUE(desktop_entry_active(file));
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms(0644));
  }
}

// Backslashes written straight into the file, as an entry once was, are escapes the key file
// cannot interpret.
TEST(DesktopEntry, RawShellEscapesInTheFileAreRefusedByGlib) {
  testing::TempDir dir{"calderix-entry-"};
  const fs::path program = dir.path() / "cal$derix";
  make_program(program);
  const fs::path file = dir.path() / "old.desktop";
  std::ofstream(file) << "[Desktop Entry]\nType=Application\nName=Calderix\nExec=\"" << dir.path().string()
                      << "/cal\\$derix\"\n";
  EXPECT_EQ(launched_argv(file), std::vector<std::string>{"<refused by GLib>"});
  write_desktop_entry(file, DesktopEntry{.name = "Calderix", .comment = "", .exec = {program.string()}, .icon = "", .extra = {}});
  EXPECT_EQ(launched_argv(file), std::vector<std::string>{program.string()});
}

TEST(DesktopEntry, ActiveUnlessHiddenOrSwitchedOff) {
  testing::TempDir dir{"calderix-entry-"};
  const fs::path file = dir.path() / "e.desktop";
  struct Case {
    std::string text;
    bool active;
  };
  const Case cases[] = {
      {"[Desktop Entry]\nType=Application\nExec=calderix\n", true},
      {"[Desktop Entry]\nExec=calderix\nHidden=true\n", false},
      {"[Desktop Entry]\nExec=calderix\nHidden=false\nX-GNOME-Autostart-enabled=true\n", true},
      {"[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", false},
      {"[Other]\nExec=calderix\n", false},
      {"not a key file", false},
  };
  for (const auto& c : cases) {
    std::ofstream(file, std::ios::trunc) << c.text;
    EXPECT_EQ(desktop_entry_active(file), c.active) << c.text;
  }
  EXPECT_FALSE(desktop_entry_active(dir.path() / "missing.desktop"));
}

}  // namespace
}  // namespace calderix
