/*
 * Holds the warning shown when a Lambda invocation's outcome is unknown.
 */
#include "lambda/lambda_texts.hpp"

namespace calderix::lambda {

const char kInvokeMayHaveRun[] = "The function may have run; check its logs before invoking it again.";

}  // namespace calderix::lambda
