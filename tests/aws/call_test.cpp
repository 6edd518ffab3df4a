// The error boundary of AWS calls: code tables first, then the shared texts.
#include "aws/call.hpp"

#include <gtest/gtest.h>

#include "core/errors.hpp"

namespace calderix::aws {
namespace {

// {action} is filled from the first text of the Action and {iam} from the second.
const CodeText kCodes[] = {
    prefix("InvalidThing", "The thing was not found."),
    exact("Busy", "Could not {action} while it is busy."),
    exact("Denied", "No {iam} to {action}."),
};
constexpr Action kAction{"move the thing", "svc:MoveThing"};

TEST(CodeText, ExactAndPrefixRowsFillTheAction) {
  struct Case {
    std::string code;
    std::optional<std::string> text;
  } cases[] = {
      {"InvalidThing", "The thing was not found."},
      {"InvalidThingID.NotFound", "The thing was not found."},
      {"Busy", "Could not move the thing while it is busy."},
      {"BusyNow", std::nullopt},  // exact rows do not match longer codes
      {"busy", std::nullopt},
      {"Denied", "No svc:MoveThing to move the thing."},
      {"", std::nullopt},
  };
  // InvalidThingID.NotFound begins with InvalidThing, so the prefix row answers it. Case matters,
  // and an empty code matches no row.
  for (const auto& c : cases) EXPECT_EQ(code_text(kCodes, c.code, kAction), c.text) << c.code;
}

TEST(FailureText, TableThenSharedTextsThenFallback) {
  // The generic parameter keeps each error's own type, so the exception pointer holds an AwsError,
  // a UserError or a plain runtime_error and failure_text can tell them apart.
  auto text = [](auto error) { return failure_text(std::make_exception_ptr(error), kAction, kCodes); };
  // A row of the table wins over the shared texts; AccessDeniedException has no row and falls
  // through to the permission sentence.
  EXPECT_EQ(text(AwsError(AwsErrorKind::Service, "m", "Busy", 400)), "Could not move the thing while it is busy.");
  EXPECT_EQ(text(AwsError(AwsErrorKind::Service, "m", "AccessDeniedException", 403)),
            "This AWS profile lacks permission to move the thing. Grant svc:MoveThing.");
  EXPECT_EQ(text(AwsError(AwsErrorKind::TimedOut, "the request timed out")),
            "Could not reach AWS to move the thing. Check your network connection.");
  // A UserError is already meant for the reader and passes unchanged, while the text of an unknown
  // exception is left out of the sentence.
  EXPECT_EQ(text(UserError("Choose a thing first.")), "Choose a thing first.");
  EXPECT_EQ(text(std::runtime_error("bad answer")), "Could not move the thing. Check the profile, region and permissions.");
  // Only service errors consult the table: our own errors never carry an AWS code.
  EXPECT_EQ(text(AwsError(AwsErrorKind::Response, "Busy")), "Could not move the thing: AWS's answer could not be read. Try again.");
}

}  // namespace
}  // namespace calderix::aws
