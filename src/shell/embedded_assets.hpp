// The page build, compiled in: each file's bytes Brotli-compressed under its path ("/index.html"),
// and the content-security hash source of every script. The table is generated at build time.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace calderix::shell {

struct EmbeddedAsset {
  std::string_view key;         // "/" + path inside the page build's output folder
  std::string_view compressed;  // Brotli
};

// Sorted by key.
std::span<const EmbeddedAsset> embedded_assets();
// "'sha256-<Base64>'" for every ".js" file, over its uncompressed bytes.
std::span<const std::string_view> script_hashes();
// Exact key lookup: the compressed bytes, or none.
std::optional<std::string_view> find_asset(std::string_view key);

}  // namespace calderix::shell
