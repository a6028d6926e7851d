#pragma once
// Kits: ordered selections of textures for export, and previews of their file names.
#include "commands/command_support.h"

namespace solvane {

Reply list_kits(const Invocation& inv, AppState& state);
Reply create_kit(const Invocation& inv, AppState& state);
Reply update_kit(const Invocation& inv, AppState& state);
Reply set_kit_textures(const Invocation& inv, AppState& state);
Reply delete_kit(const Invocation& inv, AppState& state);
Reply duplicate_kit(const Invocation& inv, AppState& state);
Reply render_file_name(const Invocation& inv, AppState& state);

}  // namespace solvane
