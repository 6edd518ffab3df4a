// What a refused call tells the page beside its sentence. A feature that can say more about
// its sentences (the aws folder knows which of them ask the user to sign in) registers this
// state once; the dispatcher asks it about every UserError's sentence.
#pragma once

#include <functional>
#include <string_view>

#include "core/json/json.hpp"

namespace calderix::dispatch {

struct RefusalDetails {
  // An object for the page ({"class": "signIn", "profile": "dev"}), or null for nothing to add.
  std::function<Json(std::string_view sentence)> of;
};

}  // namespace calderix::dispatch
