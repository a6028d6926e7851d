#pragma once
// Listing and editing textures: records, tags, removal, re-analysis, relinking, presence checks
// and imports.
#include <string>
#include <string_view>

#include "commands/command_support.h"

namespace solvane {

// Trimmed, leading "#" removed, fully lower-cased, every space made a hyphen.
std::string normalize_tag(std::string_view tag);
// The JSON array of the 26 category names; needs no state.
std::string categories_json();

Reply list_textures(const Invocation& inv, AppState& state);
Reply import_paths(const Invocation& inv, AppState& state);
Reply import_status(const Invocation& inv, AppState& state);
Reply update_textures(const Invocation& inv, AppState& state);
Reply add_tag(const Invocation& inv, AppState& state);
Reply remove_tag(const Invocation& inv, AppState& state);
Reply remove_textures(const Invocation& inv, AppState& state);
Reply reanalyze(const Invocation& inv, AppState& state);
Reply relink(const Invocation& inv, AppState& state);
Reply check_missing(const Invocation& inv, AppState& state);

}  // namespace solvane
