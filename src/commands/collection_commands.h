/*
 * Declares the synchronous collection command bodies, each with the CommandBody signature, which
 * dispatch.cpp reaches through its table of routes by command name.
 */
#pragma once
// Collections: named, unordered groups of textures.
#include "commands/command_support.h"

namespace solvane {

Reply list_collections(const Invocation& inv, AppState& state);
Reply create_collection(const Invocation& inv, AppState& state);
Reply rename_collection(const Invocation& inv, AppState& state);
Reply delete_collection(const Invocation& inv, AppState& state);
Reply add_to_collection(const Invocation& inv, AppState& state);
Reply remove_from_collection(const Invocation& inv, AppState& state);

}  // namespace solvane
