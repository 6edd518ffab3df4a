// Error types that cross module boundaries.
#pragma once

#include <stdexcept>
#include <string>

namespace calderix {

// A failure meant for the user: its text is the one sentence the page shows.
// Commands throw it (or return it); the dispatcher turns it into the rejected reply.
class UserError : public std::runtime_error {
 public:
  explicit UserError(std::string sentence) : std::runtime_error(std::move(sentence)) {}
};

}  // namespace calderix
