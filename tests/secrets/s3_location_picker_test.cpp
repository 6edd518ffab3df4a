// The listed objects as the S3 location picker answers them.
#include <gtest/gtest.h>

#include "secrets/s3_location_picker.hpp"

namespace s3_location_picker_test {

using namespace calderix;
using namespace calderix::secrets;

namespace picker_objects_cases {
namespace {

TEST(PickerObjects, PlaceholdersAndKeylessEntriesAreLeftOutAndGapsFilled) {
  // Five entries go in and three come out: the folder marker "a/" and the entry without a key are
  // dropped, and the rest keep their order.
  const std::vector<s3::ListedObject> listed = {
      {"a/", 0, 0, std::nullopt},
      {std::nullopt, 3, 0, std::nullopt},
      {"a/x.json", std::nullopt, std::nullopt, std::nullopt},
      {"a/y.json", 42, 1704164645000, std::nullopt},
      {"a/z.json", 7, 1704164645120, std::nullopt},
  };
  const auto objects = collect_picker_objects(listed);
  ASSERT_EQ(objects.size(), 3u);
  EXPECT_EQ(objects[0].key, "a/x.json");
  // A missing size becomes 0, while a missing time stays unset.
  EXPECT_EQ(objects[0].size, 0);
  EXPECT_EQ(objects[0].last_modified, std::nullopt);
  EXPECT_EQ(objects[1].size, 42);
  EXPECT_EQ(objects[1].last_modified, "2024-01-02T03:04:05Z");
  // The fraction loses its trailing zero: 120 ms is written as .12, and a whole second gets none.
  EXPECT_EQ(objects[2].last_modified, "2024-01-02T03:04:05.12Z");
}

}  // namespace
}  // namespace picker_objects_cases

}  // namespace s3_location_picker_test
