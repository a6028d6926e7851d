#pragma once
// The long commands (export_kit, prepare_test_image, send_to_photoshop): handed to the
// process-wide runtime as a task and answered when their work has ended.
#include "app/invocation.h"
#include "app/shell.h"

namespace solvane {

// True for the three long command names.
bool is_long_command(std::string_view name);
// Hands the invocation to the runtime and returns at once.
void dispatch_long_command(Shell& shell, Invocation invocation);

}  // namespace solvane
