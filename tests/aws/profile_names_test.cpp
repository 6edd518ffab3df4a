#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "aws/profile_names.hpp"
#include "core/errors.hpp"
#include "core/json/json.hpp"
#include "support/temp_home.hpp"

namespace calderix::aws {
namespace {

namespace fs = std::filesystem;

class ProfileNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(home_ / ".aws");
    env_.set("HOME", home_.string());
  }
  void write(const std::string& name, const std::string& text) { std::ofstream(home_ / ".aws" / name) << text; }

  testing::TempDir temp_{"calderix-profiles-"};
  const fs::path& home_ = temp_.path();
  MapEnvironment env_;
};

TEST_F(ProfileNamesTest, MergesBothFilesSortedOnce) {
  write("config", "[default]\nregion=us-east-1\n[profile dev]\n[sso-session corp]\nsso_region=eu-west-1\n");
  write("credentials", "[default]\naws_access_key_id=x\n[ops]\n");
  EXPECT_EQ(list_aws_profiles(env_), Json::parse(R"(["default","dev","ops"])"));
}

TEST_F(ProfileNamesTest, SortsByBytesAndKeepsCase) {
  write("config", "[profile dev]\n[profile Dev]\n[profile dev]\n[profile de]\n");
  write("credentials", "[dev]\r\n[zeta] # comment\n");
  EXPECT_EQ(read_aws_profile_names(env_), (std::vector<std::string>{"Dev", "de", "dev"}));
}

TEST_F(ProfileNamesTest, MissingFilesGiveEmptyList) {
  env_.set("AWS_CONFIG_FILE", (home_ / "nope").string());
  EXPECT_EQ(list_aws_profiles(env_), Json::array());
}

TEST_F(ProfileNamesTest, NonUtf8LineIsSkippedTheRestRead) {
  write("config", "[profile a\xff]\n[profile b]\n");
  write("credentials", "[c]\n");
  EXPECT_EQ(read_aws_profile_names(env_), (std::vector<std::string>{"b", "c"}));
}

TEST_F(ProfileNamesTest, VariablesNamePathsUnchanged) {
  write("elsewhere", "[profile x]\n");
  env_.set("AWS_CONFIG_FILE", (home_ / ".aws" / "elsewhere").string());
  env_.set("AWS_SHARED_CREDENTIALS_FILE", "");
  EXPECT_EQ(read_aws_profile_names(env_), (std::vector<std::string>{"x"}));
}

TEST(ProfileNames, NoHomeFails) {
  MapEnvironment env;  // no HOME, and the map environment has no password-database fallback
  try {
    list_aws_profiles(env);
    FAIL();
  } catch (const UserError& e) {
    EXPECT_STREQ(e.what(), "Could not locate your home directory");
  }
}

TEST(SectionHeader, Table) {
  struct Case {
    std::string line;
    bool config;
    std::string name;
  } cases[] = {
      {"[default]", true, "default"},
      {"[profile dev]", true, "dev"},
      {"[ profile dev ]", true, "dev"},
      {"[profile  dev]", true, "dev"},
      {"[profile]", true, "profile"},
      {"[profile ]", true, "profile"},
      {"[]", true, ""},
      {"[   ]", true, ""},
      {"[sso-session corp]", true, ""},
      {"[sso-session]", true, "sso-session"},
      {"[sso-session corp]", false, ""},
      {"[services local]", true, ""},
      {"[services local]", false, ""},
      {"[profile dev]", false, "profile dev"},
      {"[dev] # note", true, ""},
      {"  [dev]  ", false, "dev"},
      {"region = x", true, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_section_header(c.line, c.config), c.name) << c.line;
}

}  // namespace
}  // namespace calderix::aws
