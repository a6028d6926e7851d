#pragma once
// The one handler the shell calls for every command the page invokes.
#include <string>
#include <string_view>

#include "app/invocation.h"
#include "app/shell.h"

namespace solvane {

// Routes the invocation by name. Returns false when no command has that name (the invocation
// is left unanswered and the shell answers "Command {} not found"); otherwise it is answered
// exactly once: before returning for the synchronous commands, later for the long ones.
bool dispatch_command(Shell& shell, Invocation& invocation);

// "Command {} not found", the invoked name in place of {}.
std::string command_not_found_text(std::string_view name);

}  // namespace solvane
