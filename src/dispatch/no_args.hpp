// The arguments record of the commands that read no argument.
#pragma once

#include "core/codec/describe.hpp"

namespace calderix::dispatch {

struct NoArgs {};

}  // namespace calderix::dispatch

template <>
struct calderix::codec::Record<calderix::dispatch::NoArgs> {
  static constexpr std::string_view name = "NoArgs";
  static constexpr bool array_form = false;
  static auto fields() { return std::tuple<>(); }
};
