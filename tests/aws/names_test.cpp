#include <gtest/gtest.h>

#include "aws/names.hpp"

namespace calderix::aws {

TEST(ProfileNameCheck, Table) {
  const std::string blank = "Select an AWS profile first.";
  const std::string invalid = "The AWS profile name is not valid.";
  struct Case {
    std::string name;
    std::optional<std::string> expected;
  } cases[] = {
      {"", blank},
      {"   ", blank},
      {"dev", std::nullopt},
      {std::string(128, 'a'), std::nullopt},
      {std::string(129, 'a'), invalid},
      {"dev\t", invalid},
      {"dev ", std::nullopt},
      {"d\xc3\xa9v", std::nullopt},          // é
      {"dev\x7f", invalid},
      {"dev\xc2\x85", invalid},               // U+0085, a C1 control
      {"my profile", std::nullopt},
      {"\xe3\x80\x80", blank},              // U+3000 IDEOGRAPHIC SPACE alone
      {"\xc2\xa0\xe2\x80\x83 ", blank},   // no-break space, em space, space
  };
  for (const auto& c : cases) EXPECT_EQ(validate_profile_name(c.name), c.expected) << c.name;
}

TEST(RegionNameCheck, Table) {
  struct Case {
    std::string region;
    bool ok;
  } cases[] = {{"us-east-1", true}, {"a", true},           {"", false},           {"-us", false},
               {"us-", false},      {"US-EAST-1", false},  {"us_east_1", false},   {std::string(32, 'a'), true},
               {std::string(33, 'a'), false}, {" us-east-1", false}};
  for (const auto& c : cases) EXPECT_EQ(is_valid_region_name(c.region), c.ok) << c.region;
}

}  // namespace calderix::aws
