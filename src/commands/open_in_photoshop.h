#pragma once
// Opening the image files of chosen textures in Photoshop.
#include "commands/command_support.h"

namespace solvane {

Reply open_in_photoshop(const Invocation& inv, AppState& state);

}  // namespace solvane
