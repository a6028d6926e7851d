#pragma once
// Serving files of the cache folder (thumbnails, previews, prepared test images) as raw bytes.
#include "commands/command_support.h"

namespace solvane {

Reply read_cached(const Invocation& inv, AppState& state);

}  // namespace solvane
