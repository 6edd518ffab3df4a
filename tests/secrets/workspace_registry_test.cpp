#include "secrets/workspace_registry.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "support/temp_home.hpp"

namespace calderix::secrets {
namespace {
namespace fs = std::filesystem;
using testing::read_file;
using testing::TempHome;

ManagedFile file(const std::string& id, const std::string& uri = "s3://bucket-one/a.json") {
  ManagedFile f;
  f.id = id;
  f.label = "L " + id;
  f.s3_uri = uri;
  f.s3_profile = "p";
  f.deploy_mode = "direct";
  f.wrapper_key = "w";
  f.target = DirectTarget{"p", "eu-west-1"};
  return f;
}

LastDeploy deploy(std::uint64_t created) {
  return LastDeploy{"direct", "2026-01-02T03:04:05Z", "t", "\"etag\"", std::nullopt, created, 0, 0, 0};
}

std::string error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const UserError& e) {
    return e.what();
  }
  return "";
}

TEST(WorkspaceRegistry, NoFileReadsAsEmptyVersionOneAndWritesNothing) {
  TempHome home;
  SecretsRegistry r = load_workspace();
  EXPECT_EQ(r.version, 1u);
  EXPECT_TRUE(r.files.empty());
  EXPECT_EQ(registry_compact_text(r), R"({"version":1,"files":[],"tools":{"sops":null,"terraform":null}})");
  EXPECT_FALSE(fs::exists(workspace_file_path()));
}

TEST(WorkspaceRegistry, EditsWriteIndentedVersionOneWithPrivateMode) {
  TempHome home;
  ManagedFile f = file("one");
  f.kms_profile_map = {{"222222222222", "b"}, {"111111111111", "a"}};
  add_managed_file(f);
  const auto path = workspace_file_path();
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string text = read_file(path);
  EXPECT_EQ(text.back(), '}');
  EXPECT_NE(text.find("{\n  \"version\": 1,\n  \"files\": [\n    {\n      \"id\": \"one\","), std::string::npos) << text;
  EXPECT_LT(text.find("111111111111"), text.find("222222222222"));
  EXPECT_NE(text.find("\"lastDeploy\": null"), std::string::npos);
  EXPECT_NE(text.find("\"terraformTargets\": []"), std::string::npos);
  // An existing file keeps its own bits on rewrite.
  ::chmod(path.c_str(), 0640);
  remove_managed_file("nothing");
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(WorkspaceRegistry, StoredFilesReadLeniently) {
  TempHome home;
  const auto path = workspace_file_path();
  const std::pair<const char*, std::uint32_t> cases[] = {
      {"{}", 0}, {R"({"version": 7, "extra": [1], "files": []})", 7}, {"  {\"version\":3}\n", 3}};
  for (const auto& [text, version] : cases) {
    std::ofstream(path) << text;
    EXPECT_EQ(load_workspace().version, version) << text;
  }
  std::ofstream(path) << R"({"files":[{"id":"a","label":"b","s3Uri":"s3://x/y.json","s3Profile":"p",)"
                         R"("deployMode":"direct","wrapperKey":"w","unknown":1,"terraformTargets":[)"
                         R"({"id":"t","label":"T","workingDir":"/","awsProfile":"p"}]}]})";
  SecretsRegistry r = remove_managed_file("zzz");
  ASSERT_EQ(r.files.size(), 1u);
  EXPECT_TRUE(r.files[0].terraform_targets[0].init_args.empty());
  EXPECT_EQ(read_file(path).find("unknown"), std::string::npos);
  EXPECT_EQ(r.version, 1u);
}

TEST(WorkspaceRegistry, UnreadableFilesAreNeverOverwritten) {
  TempHome home;
  const auto path = workspace_file_path();
  const std::string unreadable = path.string() + " is unreadable; fix or move it before continuing.";
  for (const char* text : {R"({"files": [)", R"({"files": [], "files": []})", R"({"version": -1})",
                           R"({"files":[{"id":"a"}]})", R"({"version":1} x)"}) {
    std::ofstream(path) << text;
    EXPECT_EQ(error_of([] { load_workspace(); }), unreadable) << text;
    EXPECT_EQ(error_of([] { add_managed_file(file("x")); }), unreadable) << text;
    EXPECT_EQ(read_file(path), text);
  }
  std::ofstream(path) << "{\"version\":1,\"x\":\"\xff\"}";
  EXPECT_EQ(error_of([] { load_workspace(); }), "Could not read the secrets workspace registry.");
}

TEST(WorkspaceRegistry, SaveCarriesLastDeployOnlyForTheSameObject) {
  TempHome home;
  ManagedFile a = file("dup"), b = file("dup"), c = file("other");
  b.label = "second";
  add_managed_file(a);
  add_managed_file(b);
  add_managed_file(c);
  record_last_deploy("dup", deploy(5));

  ManagedFile same = file("dup");
  same.label = "renamed";
  same.last_deploy = deploy(99);  // whatever the page sends
  SecretsRegistry r = save_managed_file(same);
  EXPECT_EQ(r.files[0].label, "renamed");
  EXPECT_EQ(r.files[0].last_deploy, deploy(5));
  EXPECT_EQ(r.files[1].label, "second");

  ManagedFile moved = file("dup", "s3://bucket-one/b.json");
  moved.last_deploy = deploy(1);
  r = save_managed_file(moved);
  EXPECT_FALSE(r.files[0].last_deploy.has_value());

  std::string before = read_file(workspace_file_path());
  EXPECT_EQ(error_of([] { save_managed_file(file("gone")); }), "That managed file no longer exists.");
  EXPECT_EQ(read_file(workspace_file_path()), before);

  r = remove_managed_file("dup");
  ASSERT_EQ(r.files.size(), 1u);
  EXPECT_EQ(r.files[0].id, "other");
  // A deploy recorded for a file removed meanwhile changes nothing and is no error.
  EXPECT_EQ(record_last_deploy("dup", deploy(3)).files, r.files);
}

// A lookup by id answers the first file with it; a gone or empty id is refused with the sentence
// that asks for a reload.
TEST(WorkspaceRegistry, FindsTheFirstFileWithTheIdOrRefuses) {
  SecretsRegistry r;
  ManagedFile first = file("dup"), second = file("dup");
  second.label = "second";
  r.files = {first, second, file("other")};
  const struct {
    const char* id;
    std::string label;  // empty: refused
  } cases[] = {{"dup", "L dup"}, {"other", "L other"}, {"gone", ""}, {"", ""}, {"DUP", ""}};
  for (const auto& c : cases) {
    if (c.label.empty()) {
      EXPECT_EQ(error_of([&] { find_managed_file(r, c.id); }),
                "That managed file no longer exists. Reload the workspace.")
          << c.id;
    } else {
      EXPECT_EQ(find_managed_file(r, c.id).label, c.label) << c.id;
    }
  }
}

TEST(WorkspaceRegistry, ToolPathsBlankClearsAndOthersKeepTheirSpaces) {
  TempHome home;
  SecretsRegistry r = store_tool_paths(ToolPaths{" ", "/usr/bin/terraform "});
  EXPECT_FALSE(r.tools.sops.has_value());
  EXPECT_EQ(r.tools.terraform, "/usr/bin/terraform ");
  r = store_tool_paths(ToolPaths{"/x/sops", std::nullopt});
  EXPECT_EQ(r.tools.sops, "/x/sops");
  EXPECT_FALSE(r.tools.terraform.has_value());
  EXPECT_EQ(load_workspace(), r);
}

// A read that fails below the JSON (here a folder where the file should be) is a sentence, and
// the registry works again once the file is readable: the lock is not left broken.
TEST(WorkspaceRegistry, AReadErrorIsASentenceAndLeavesTheLockUsable) {
  TempHome home;
  const auto path = workspace_file_path();
  fs::create_directories(path / "inside");
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(error_of([] { load_workspace(); }), "Could not read the secrets workspace registry.");
    EXPECT_EQ(error_of([] { add_managed_file(file("one")); }), "Could not read the secrets workspace registry.");
  }
  EXPECT_TRUE(fs::is_directory(path / "inside"));  // nothing written over it
  fs::remove_all(path);
  EXPECT_EQ(add_managed_file(file("one")).files.size(), 1u);
  EXPECT_EQ(load_workspace().files.size(), 1u);
}

}  // namespace
}  // namespace calderix::secrets
