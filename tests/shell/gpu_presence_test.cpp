#include "shell/gpu_presence.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/temp_home.hpp"

namespace calderix {
namespace {

// What a /dev/dri folder holds, and whether the view has a GPU to draw with.
TEST(GpuPresence, ARenderNodeTheUserMayOpenMeansAGpu) {
  struct Case {
    std::vector<std::string> nodes;  // files in the folder
    bool gpu;
  };
  const std::vector<Case> cases = {
      {{}, false},                            // a container or a virtual display without DRM
      {{"card0"}, false},                     // a display controller alone: no rendering on it
      {{"card0", "by-path"}, false},
      {{"card0", "renderD128"}, true},
      {{"card0", "card1", "renderD129"}, true},
  };
  for (const auto& c : cases) {
    testing::TempDir dri("calderix-dri-");
    for (const auto& name : c.nodes) std::ofstream(dri / name) << "";
    EXPECT_EQ(has_gpu_render_node(dri.path()), c.gpu) << ::testing::PrintToString(c.nodes);
  }
}

TEST(GpuPresence, NoFolderMeansNoGpu) {
  testing::TempDir parent("calderix-dri-");
  EXPECT_FALSE(has_gpu_render_node(parent / "missing"));
}

}  // namespace
}  // namespace calderix
