// Whether a database session, a saved connection or a connection request may change data.
#pragma once

#include "core/codec/codec.hpp"

namespace calderix {

enum class AccessMode { Read, Write };

template <>
struct codec::Enum<AccessMode> {
  static auto variants() { return std::make_tuple(unit("read", AccessMode::Read), unit("write", AccessMode::Write)); }
};

}  // namespace calderix
