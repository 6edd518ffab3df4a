#include "core/text/path_text.hpp"

#include <gtest/gtest.h>

#include "core/errors.hpp"

namespace calderix {
namespace {

TEST(PathText, ValidatesAbsolutePaths) {
  EXPECT_NO_THROW(validate_absolute_path("/usr/local/bin/sops"));
  EXPECT_NO_THROW(validate_absolute_path("/a/..b/c"));
  EXPECT_THROW(validate_absolute_path("bin/sops"), UserError);
  try {
    validate_absolute_path("/usr/../bin");
    FAIL();
  } catch (const UserError& e) {
    EXPECT_STREQ(e.what(), "Paths may not contain '..'.");
  }
}

}  // namespace
}  // namespace calderix
