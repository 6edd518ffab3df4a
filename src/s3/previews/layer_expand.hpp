// Removing the gzip or Zstandard layer around a downloaded object, file to file as a stream,
// bounded: the output never grows past its limit, and a set flag stops the work between blocks
// (a viewer closed, the program ending). A few hundred kilobytes of zstd can stand for many
// gigabytes, so the bound is what makes the expansion safe, not the size of the input.
#pragma once

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <string_view>

namespace calderix::s3 {

enum class Expansion { done, failed, over_limit, cancelled };

// Decodes one layer from `in` to `out`: "gzip" (its first member) or "zstd" (every frame).
// Writes at most `limit` bytes: the block that would pass it is not written, and the answer is
// over_limit.
Expansion expand_layer(std::istream& in, std::ostream& out, std::string_view layer, std::uint64_t limit,
                       const std::atomic<bool>* cancel = nullptr);

}  // namespace calderix::s3
