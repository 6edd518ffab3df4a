// Whether the web view has a GPU to draw with.
#pragma once

#include <filesystem>

namespace calderix {

// A DRM render node (renderD*) in dri_dir that this user may open for reading and writing: what
// WebKit's accelerated compositing draws on. Without one it runs OpenGL in software.
bool has_gpu_render_node(const std::filesystem::path& dri_dir = "/dev/dri");

}  // namespace calderix
