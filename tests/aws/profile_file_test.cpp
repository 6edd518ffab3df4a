// The AWS files as the profile picker and the loaders read them: bounded, broken lines skipped
// with a sentence naming the file and line, the rest still read; the profile the environment
// chooses.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "aws/config/profile_file.hpp"
#include "aws/credentials/profile_credentials.hpp"
#include "aws/profile_names.hpp"
#include "support/run_task.hpp"
#include "support/temp_home.hpp"

namespace calderix::aws {
namespace {

namespace fs = std::filesystem;

class ProfileFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(aws_);
    env_.set("HOME", home_.home().string());
  }
  fs::path write(const std::string& name, const std::string& text) {
    std::ofstream(aws_ / name, std::ios::binary) << text;
    return aws_ / name;
  }
  std::string config() const { return (aws_ / "config").string(); }
  std::string credentials() const { return (aws_ / "credentials").string(); }

  testing::TempHome home_;
  fs::path aws_ = home_.home() / ".aws";
  MapEnvironment env_;
};

TEST_F(ProfileFileTest, BrokenLinesAreSkippedNamedAndTheRestRead) {
  struct Case {
    const char* what;
    std::string config;
    std::vector<std::string> profiles;
    std::vector<std::string> notes;  // "{config}" stands for the configuration file's path
    std::string dev_region;          // where a profile dev exists
  } cases[] = {
      {"an unterminated header skips its section only",
       "[default\nregion = eu-west-1\n[profile dev]\nregion = us-east-2\n",
       {"dev", "from-credentials"},
       {"Line 1 of {config} opens a section header without closing it with \"]\"; that section was skipped."},
       "us-east-2"},
      {"a header that is not UTF-8 gives its keys to no other section",
       "[profile dev]\nregion = us-east-2\n[profile b\xff]\nregion = ap-south-1\n[profile c]\n",
       {"c", "dev", "from-credentials"},
       {"Line 3 of {config} is not UTF-8 text and was skipped."},
       "us-east-2"},
      {"a value that is not UTF-8 is skipped, the section kept",
       "[profile dev]\r\nregion = us-east-2\r\noutput = \xc3\x28\r\n",
       {"dev", "from-credentials"},
       {"Line 3 of {config} is not UTF-8 text and was skipped."},
       "us-east-2"},
      {"text after a header's bracket skips its section only",
       "[profile dev]\nregion = us-east-2\n[profile ops] # the team's\nregion = ap-south-1\n",
       {"dev", "from-credentials"},
       {"Line 3 of {config} has text after the \"]\" of its section header; that section was skipped."},
       "us-east-2"},
      {"sso-session and services sections are no profiles",
       "[sso-session corp]\nsso_region = eu-west-1\n[services local]\ns3 =\n  endpoint_url = http://x\n"
       "[profile dev]\nregion = us-east-2\nservices = local\n",
       {"dev", "from-credentials"},
       {},
       "us-east-2"},
  };
  write("credentials", "[from-credentials]\naws_access_key_id = AKIDEXAMPLE\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write("config", c.config);
    AwsProfileList list = describe_aws_profiles(env_);
    EXPECT_EQ(list.profiles, c.profiles);
    std::vector<std::string> notes;
    for (std::string n : c.notes) notes.push_back(n.replace(n.find("{config}"), 8, config()));
    EXPECT_EQ(list.notes, notes);
    auto set = load_profile_set(env_);
    ASSERT_NE(set->profile("dev"), nullptr);
    EXPECT_EQ(set->profile("dev")->get("region"), c.dev_region);
  }
}

TEST_F(ProfileFileTest, TheListNamesTheRegionEachProfileUsesWithoutAChoice) {
  write("config", "[profile dev]\nregion = eu-west-1\n[profile bare]\noutput = json\n[default]\nregion = us-east-2\n");
  struct Case {
    const char* what;
    std::map<std::string, std::string> env;
    std::map<std::string, std::string> regions;
  } cases[] = {
      {"each profile's own region; none for a profile without one", {}, {{"default", "us-east-2"}, {"dev", "eu-west-1"}}},
      {"AWS_REGION wins over every profile's own",
       {{"AWS_REGION", "ap-south-1"}, {"AWS_DEFAULT_REGION", "sa-east-1"}},
       {{"bare", "ap-south-1"}, {"default", "ap-south-1"}, {"dev", "ap-south-1"}}},
      {"AWS_DEFAULT_REGION where AWS_REGION is empty",
       {{"AWS_REGION", ""}, {"AWS_DEFAULT_REGION", "sa-east-1"}},
       {{"bare", "sa-east-1"}, {"default", "sa-east-1"}, {"dev", "sa-east-1"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MapEnvironment env = env_;
    for (const auto& [k, v] : c.env) env.set(k, v);
    EXPECT_EQ(describe_aws_profiles(env).regions, c.regions);
  }
}

TEST_F(ProfileFileTest, ManyBrokenLinesAreCountedPastTheFirstTen) {
  std::string text = "[profile ok]\n";
  for (int i = 0; i < 25; ++i) text += "[broken\n";
  write("config", text);
  AwsProfileList list = describe_aws_profiles(env_);
  EXPECT_EQ(list.profiles, std::vector<std::string>{"ok"});
  ASSERT_EQ(list.notes.size(), 11u);
  EXPECT_EQ(list.notes.front(),
            "Line 2 of " + config() + " opens a section header without closing it with \"]\"; that section was skipped.");
  EXPECT_EQ(list.notes.back(), "There are 15 more such lines in " + config() + ".");
}

TEST_F(ProfileFileTest, FilesPastTheBoundOrUnreadableAreNamedAndTheOtherFileRead) {
  write("credentials", "[keys]\naws_access_key_id = AKIDEXAMPLE\n");
  const fs::path big = write("big", std::string(max_profile_file_bytes + 1, '#'));
  const fs::path exact = write("exact", "[profile fits]\n" + std::string(max_profile_file_bytes - 15, '#'));
  struct Case {
    std::string config_file;
    std::vector<std::string> profiles;
    std::string note;  // empty: none
  } cases[] = {
      {big.string(), {"keys"}, "The AWS file " + big.string() + " is larger than 4 MiB and was not read."},
      {"/dev/zero", {"keys"}, "The AWS file /dev/zero is larger than 4 MiB and was not read."},
      {aws_.string(), {"keys"}, "The AWS file " + aws_.string() + " could not be read: Is a directory."},
      {exact.string(), {"fits", "keys"}, ""},
      {(aws_ / "missing").string(), {"keys"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config_file);
    env_.set("AWS_CONFIG_FILE", c.config_file);
    AwsProfileList list = describe_aws_profiles(env_);
    EXPECT_EQ(list.profiles, c.profiles);
    EXPECT_EQ(list.notes, c.note.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.note});
    // The picker names the files it searched, wherever the variables point.
    EXPECT_EQ(list.files, (std::vector<std::string>{c.config_file, credentials()}));
  }
}

TEST_F(ProfileFileTest, NotesReachTheApplicationLog) {
  write("config", "[profile dev]\n[default\n");
  describe_aws_profiles(env_);
  const std::string log = home_.log_text();
  EXPECT_NE(log.find("Line 2 of " + config() + " opens a section header"), std::string::npos) << log;
}

TEST_F(ProfileFileTest, TheEnvironmentChoosesTheDefaultProfile) {
  write("config", "[profile dev]\n[profile ops]\n");
  struct Case {
    std::map<std::string, std::string> vars;
    std::optional<std::string> chosen;
    std::vector<std::string> notes;
  } cases[] = {
      {{}, std::nullopt, {}},
      {{{"AWS_PROFILE", "dev"}}, "dev", {}},
      {{{"AWS_PROFILE", ""}}, std::nullopt, {}},
      {{{"AWS_DEFAULT_PROFILE", "ops"}, {"AWS_PROFILE", "dev"}}, "ops", {}},
      {{{"AWS_PROFILE", "gone"}},
       std::nullopt,
       {"AWS_PROFILE names the profile \"gone\", which the AWS files do not declare."}},
  };
  for (const auto& c : cases) {
    MapEnvironment env;
    env.set("HOME", home_.home().string());
    for (const auto& [k, v] : c.vars) env.set(k, v);
    AwsProfileList list = describe_aws_profiles(env);
    EXPECT_EQ(list.default_profile, c.chosen) << (c.vars.empty() ? "" : c.vars.begin()->second);
    EXPECT_EQ(list.notes, c.notes);
  }
}

}  // namespace
}  // namespace calderix::aws

namespace calderix::aws {
namespace {

// Keys in the environment beside the files: "default" stands for them where the files declare no
// "default" (and the picker offers it); beside a "default" of the files they are not used, and the
// picker says so.
TEST_F(ProfileFileTest, EnvironmentKeysAreOfferedAsDefaultOrSaidToBeUnused) {
  env_.set("AWS_ACCESS_KEY_ID", "AKIDFROMENVIRONMENT");
  env_.set("AWS_SECRET_ACCESS_KEY", "secret-from-environment");
  const struct {
    const char* what;
    std::string config;
    std::vector<std::string> profiles;
    std::string note;
    std::string default_key;  // the key "default" signs with
  } cases[] = {
      {"no default in the files", "[profile dev]\naws_access_key_id = AKIDDEV\naws_secret_access_key = s\n",
       {"default", "dev"},
       "The profile \"default\" signs with the keys in AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY, as the aws CLI "
       "does without --profile.",
       "AKIDFROMENVIRONMENT"},
      {"a default of the files", "[default]\naws_access_key_id = AKIDFILE\naws_secret_access_key = s\n",
       {"default"},
       "AWS_ACCESS_KEY_ID is set, but Calderix does not use it: every profile, \"default\" included, signs with its "
       "own settings (the aws CLI without --profile would sign with the variable's keys). To use those keys, put them "
       "in a profile of their own.",
       "AKIDFILE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write("config", c.config);
    AwsProfileList list = describe_aws_profiles(env_);
    EXPECT_EQ(list.profiles, c.profiles);
    EXPECT_EQ(list.notes, std::vector<std::string>{c.note});
    ChainContext context;
    context.env = std::make_shared<MapEnvironment>(env_);
    context.http = std::make_shared<HttpClient>();
    EXPECT_EQ(testing::run_task(profile_credentials("default", context)->credentials()).access_key_id, c.default_key);
  }
}

}  // namespace
}  // namespace calderix::aws
