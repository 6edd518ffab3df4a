// Building an object whose keys are known to differ, such as one record of a large page: the
// ordered object's own operator[] and emplace first look through every key it already holds,
// and growing it moves every member, so the members are appended in place into room made once.
#pragma once

#include <cstddef>
#include <string_view>
#include <tuple>
#include <utility>

#include "core/json/json.hpp"

namespace calderix {

// An empty object with room for n members.
inline Json object_with_room(std::size_t n) {
  Json j(Json::value_t::object);
  j.get_ref<Json::object_t&>().reserve(n);
  return j;
}

// Appends key: value to an object that does not hold key.
inline void append_member(Json::object_t& object, std::string_view key, Json&& value) {
  static_cast<Json::object_t::Container&>(object).emplace_back(std::piecewise_construct, std::forward_as_tuple(key),
                                                                std::forward_as_tuple(std::move(value)));
}

}  // namespace calderix
