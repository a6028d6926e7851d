#pragma once
// The message shown when set-up fails, before the application ends.
#include <string>

#include "shell/runtime.h"

namespace solvane::shell {

// Hides the main window and shows the reason, with where the library and its backups are, in
// a modal message dialog; returns when the user closes it.
void show_start_failure(Runtime& rt, const std::string& reason);

}  // namespace solvane::shell
