// A GoogleTest suite whose tests share one fake AWS endpoint: started before the suite's first
// test, stopped after its last, reset before each test; a test skips when it could not start.
//   class LogsCommands : public FakeAwsSuite<LogsCommands> { ... fake().requests() ... };
#pragma once

#include <gtest/gtest.h>

#include "support/fake_aws.hpp"

namespace calderix::testing {

template <class Suite>
class FakeAwsSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { fake_ = new FakeAws(); }
  static void TearDownTestSuite() {
    delete fake_;
    fake_ = nullptr;
  }
  void SetUp() override {
    if (!fake_ || !fake_->available()) GTEST_SKIP() << "node or the fake endpoint is not available";
    fake_->reset();
  }
  static FakeAws& fake() { return *fake_; }

 private:
  static inline FakeAws* fake_ = nullptr;
};

}  // namespace calderix::testing
