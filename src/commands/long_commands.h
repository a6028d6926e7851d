#pragma once
// The long commands (export_kit, prepare_test_image, send_to_photoshop): handed to the
// process-wide runtime as a task and answered when their work has ended.
#include <string_view>

#include "app/invocation.h"
#include "app/shell.h"
#include "commands/args.h"
#include "export/kit_export.h"
#include "photoshop/script.h"

namespace solvane {

// True for the three long command names.
bool is_long_command(std::string_view name);
// Hands the invocation to the runtime and returns at once. The invocation is answered exactly
// once, from the runtime's threads.
void dispatch_long_command(Shell& shell, Invocation invocation);

// Readers of the two record arguments: a JSON object with every field (other keys ignored) or
// an array of the values in field order. Errors use the JSON reader's wording, framed as
// "invalid args `{key}` for command `{command}`: {detail}".
ArgResult<ExportOptions> read_export_options_arg(const Invocation& invocation, std::string_view key);
ArgResult<TestParams> read_test_params_arg(const Invocation& invocation, std::string_view key);

}  // namespace solvane
