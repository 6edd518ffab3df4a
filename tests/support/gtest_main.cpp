#include <gtest/gtest.h>

#include <csignal>

int main(int argc, char** argv) {
  // Writes to a closed peer must come back as errors, not end the test run.
  std::signal(SIGPIPE, SIG_IGN);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
