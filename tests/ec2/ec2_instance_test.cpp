/*
 * Checks how EC2 records become list rows: the instance ID check, the row built from one record,
 * and the gatherer that joins pages into a list. The helpers build JSON shaped like a
 * DescribeInstances answer, so nothing here needs a network. The list tests feed pages through
 * add_page, stop when it returns false, and then call finish for the sorted rows and the truncated
 * flag.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "ec2/ec2_instance.hpp"
#include "core/errors.hpp"

namespace ec2_instance_test {

using namespace calderix;
using namespace calderix::ec2;

namespace {

// An empty tag array leaves the tagSet key out altogether, so a plain instance also covers the
// missing-key path of instance_row.
Json instance(std::string id, Json tags = Json::array(), std::string state = "running") {
  Json i = {{"instanceId", id}, {"instanceState", {{"code", "16"}, {"name", state}}}};
  if (!tags.empty()) i["tagSet"] = tags;
  return i;
}

// Puts the instances into a single reservation. Without a token there is no nextToken key, which
// is how the last page looks.
Json page(const std::vector<Json>& instances, std::optional<std::string> token = std::nullopt) {
  Json p = {{"reservationSet", Json::array({{{"reservationId", "r-1"}, {"instancesSet", instances}}})}};
  if (token) p["nextToken"] = *token;
  return p;
}

// Eight padded hex digits make text order equal number order, so sorting by ID keeps the sequence:
// 999 becomes i-000003e7.
std::vector<Json> numbered(int from, int count) {
  std::vector<Json> out;
  for (int i = from; i < from + count; ++i) out.push_back(instance(fmt::format("i-{:08x}", i)));
  return out;
}

}  // namespace

TEST(Ec2InstanceId, AcceptsAndRefuses) {
  EXPECT_EQ(parse_instance_id("  i-0123456789abcdef0 \t"), "i-0123456789abcdef0");
  EXPECT_EQ(parse_instance_id("i-0123abcd"), "i-0123abcd");
  // The part after "i-" must be 8 or 17 lower-case hex digits. The list tries 9 and 16 digits,
  // upper case, a wrong prefix, and 17 characters with a "g" among them.
  for (const char* bad : {"", "i-0123abcd0", "i-0123456789abcdef", "i-0123ABCD", "I-0123abcd", "i-123",
                          "i-0123456789abcdeg0", "x-0123abcd"}) {
    try {
      parse_instance_id(bad);
      // Without this failure an accepted bad ID would pass unnoticed, because the only other check
      // sits in the catch block.
      ADD_FAILURE() << bad;
    } catch (const UserError& e) {
      EXPECT_STREQ(e.what(), "Choose a valid EC2 instance ID.");
    }
  }
}

TEST(Ec2InstanceRow, NameTagRulesAndNulls) {
  // The first Name tag decides even when its value is null: the later one is not used as a
  // fallback.
  auto row = instance_row(instance("i-00000001", Json::array({{{"key", "Name"}, {"value", nullptr}},
                                                                {{"key", "Name"}, {"value", "later"}}})));
  ASSERT_TRUE(row);
  EXPECT_FALSE(row->name);
  row = instance_row(instance("i-00000001", Json::array({{{"key", "name"}, {"value", "lower"}}})));
  EXPECT_FALSE(row->name);
  row = instance_row(instance("i-00000001", Json::array({{{"key", "env"}, {"value", "x"}}, {{"key", "Name"}, {"value", "web"}}})));
  EXPECT_EQ(row->name, "web");

  // A type the code cannot know passes through unchanged, a missing state reads "unknown", and the
  // .999 of the launch time survives as the last three digits of the milliseconds.
  Json j = to_json(*instance_row(Json{{"instanceId", "i-00000002"}, {"instanceType", "z9.future"},
                                      {"launchTime", "2024-05-01T12:00:00.999Z"}, {"ipAddress", nullptr}}));
  EXPECT_EQ(j.dump(),
            R"({"id":"i-00000002","name":null,"state":"unknown","instanceType":"z9.future","availabilityZone":null,)"
            R"("privateIp":null,"publicIp":null,"launchTime":1714564800999,"platform":null,"vpcId":null,"subnetId":null})");
  EXPECT_FALSE(instance_row(Json{{"instanceState", {{"name", "running"}}}}));
  EXPECT_EQ(instance_row(instance("i-00000003", Json::array(), "rebooting-later"))->state, "rebooting-later");
}

TEST(Ec2InstanceList, SortsNamedByLowerNameThenIdUnnamedLast) {
  InstanceGatherer g;
  g.add_page(page({instance("i-0000000d"), instance("i-0000000c", Json::array({{{"key", "Name"}, {"value", "beta"}}})),
                   instance("i-0000000b", Json::array({{{"key", "Name"}, {"value", "alpha"}}})),
                   instance("i-0000000a", Json::array({{{"key", "Name"}, {"value", "Alpha"}}})),
                   instance("i-00000009", Json::array({{{"key", "Name"}, {"value", "ÉCLAIR"}}})),
                   instance("i-00000008", Json::array({{{"key", "Name"}, {"value", "éclair"}}}))}));
  auto list = g.finish("eu-west-1");
  std::vector<std::string> ids;
  for (auto& r : list.instances) ids.push_back(r.id);
  // Alpha and alpha tie once lowered, so the ID puts 0a before 0b. The two éclair names tie as
  // well, which needs lowering beyond ASCII: by raw bytes É would come first and put 09 before 08.
  EXPECT_EQ(ids, (std::vector<std::string>{"i-0000000a", "i-0000000b", "i-0000000c", "i-00000008", "i-00000009", "i-0000000d"}));
  EXPECT_FALSE(list.truncated);
}

TEST(Ec2InstanceList, CapAndTruncatedRule) {
  struct Case {
    std::vector<int> pages;  // instances per page
    bool last_has_token;
    std::size_t rows;
    bool truncated;
    int calls;
  };
  // Exactly 1000 rows count as cut only if a token is left. With {999, 2, 7} the second page
  // reaches 1001, so the third is not asked for.
  for (const auto& c : std::vector<Case>{{{}, false, 0, false, 1},
                                         {{600, 400}, false, 1000, false, 2},
                                         {{600, 400}, true, 1000, true, 2},
                                         {{1200}, false, 1000, true, 1},
                                         {{0, 0, 5}, false, 5, false, 3},
                                         {{999, 2, 7}, true, 1000, true, 2}}) {
    InstanceGatherer g;
    int calls = 0, next = 0;
    // A case without pages still means one call, answered by an empty page.
    std::vector<int> pages = c.pages.empty() ? std::vector<int>{0} : c.pages;
    for (std::size_t p = 0; p < pages.size(); ++p) {
      const bool last = p + 1 == pages.size();
      std::optional<std::string> token;
      if (!last || c.last_has_token) token = "t" + std::to_string(p);
      ++calls;
      bool more = g.add_page(page(numbered(next, pages[p]), token));
      next += pages[p];
      if (!more) break;
    }
    auto list = g.finish("us-east-1");
    EXPECT_EQ(list.instances.size(), c.rows);
    EXPECT_EQ(list.truncated, c.truncated);
    EXPECT_EQ(calls, c.calls);
    // Of the 1200 instances on one page the first 1000 are kept, numbers 0 to 999.
    if (c.rows == 1000 && c.pages.size() == 1) {
      EXPECT_EQ(list.instances.back().id, fmt::format("i-{:08x}", 999));
    }
  }
}

}  // namespace ec2_instance_test
