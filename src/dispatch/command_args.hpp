// Reads a command's arguments record from its call (the rules and sentences are those of
// shell/call_args.hpp, shared with the shell's plugin commands).
#pragma once

#include "dispatch/command_context.hpp"
#include "shell/call_args.hpp"

namespace calderix::dispatch {

template <class Args>
Args read_arguments(const CommandCall& call) {
  return shell::read_call_arguments<Args>(call.name, call.args);
}

}  // namespace calderix::dispatch
