// Sentences of the Lambda commands that are the feature's own (the shared AWS texts of
// error_text.hpp say the rest).
#pragma once

namespace calderix::lambda {

// An invocation that failed after its request may have reached Lambda (a 5xx, a time-out or a
// cut answer): the function may have run, and it is not invoked again on its own.
extern const char kInvokeMayHaveRun[];

}  // namespace calderix::lambda
