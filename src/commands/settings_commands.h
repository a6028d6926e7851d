#pragma once
// The interface's preferences, kept as text pairs in the library.
#include "commands/command_support.h"

namespace solvane {

Reply get_settings(const Invocation& inv, AppState& state);
Reply set_setting(const Invocation& inv, AppState& state);

}  // namespace solvane
