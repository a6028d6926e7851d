/*
 * Routes each invocation by its command name. `categories` is answered at once, the three long
 * commands go to the runtime, and every other name is looked up in a fixed table of synchronous
 * bodies that run on the calling thread. Each synchronous body runs inside run_body, which turns
 * anything thrown into an error reply. answer then hands that reply to the invocation's responder.
 */
#include "commands/dispatch.h"

#include <array>
#include <string_view>

#include "commands/cached_files.h"
#include "commands/collection_commands.h"
#include "commands/kit_commands.h"
#include "commands/long_commands.h"
#include "commands/open_in_photoshop.h"
#include "commands/save_render.h"
#include "commands/settings_commands.h"
#include "commands/text_limits.h"
#include "commands/texture_commands.h"
#include "db/sqlite.h"

namespace solvane {
namespace {

// Pairs a command name with its body. The name must equal the invoked name exactly.
struct Route {
  std::string_view name;
  CommandBody body;
};

// The synchronous commands. `categories` and the long commands are routed before this table.
constexpr std::array<Route, 28> ROUTES = {{
    {"list_textures", list_textures},
    {"import_paths", import_paths},
    {"import_status", import_status},
    {"update_textures", update_textures},
    {"add_tag", add_tag},
    {"remove_tag", remove_tag},
    {"remove_textures", remove_textures},
    {"reanalyze", reanalyze},
    {"relink", relink},
    {"check_missing", check_missing},
    {"list_collections", list_collections},
    {"create_collection", create_collection},
    {"rename_collection", rename_collection},
    {"delete_collection", delete_collection},
    {"add_to_collection", add_to_collection},
    {"remove_from_collection", remove_from_collection},
    {"get_settings", get_settings},
    {"set_setting", set_setting},
    {"read_cached", read_cached},
    {"save_render", save_render},
    {"open_in_photoshop", open_in_photoshop},
    {"list_kits", list_kits},
    {"create_kit", create_kit},
    {"update_kit", update_kit},
    {"set_kit_textures", set_kit_textures},
    {"delete_kit", delete_kit},
    {"duplicate_kit", duplicate_kit},
    {"render_file_name", render_file_name},
}};

// Runs a body and turns whatever it throws into the error reply, so that every invocation is
// answered exactly once.
Reply run_body(CommandBody body, const Invocation& invocation, AppState& state) {
  try {
    return body(invocation, state);
  } catch (const std::exception& e) {
    return Reply::error(e.what());
  } catch (...) {
    // Something thrown that is not a std::exception gets a message built from the name, e.g.
    // "Command add_tag failed".
    return Reply::error("Command " + invocation.command + " failed");
  }
}

void answer(const Invocation& invocation, Reply reply) {
  // An invocation without a responder gets no answer, and its reply is dropped.
  if (invocation.responder) invocation.responder->reply(std::move(reply));
}

}  // namespace

std::string command_not_found_text(std::string_view name) { return "Command " + std::string(name) + " not found"; }

bool dispatch_command(Shell& shell, Invocation& invocation) {
  const std::string& name = invocation.command;
  if (name == "categories") {
    answer(invocation, Reply::json(categories_json()));
    return true;
  }
  if (is_long_command(name)) {
    dispatch_long_command(shell, std::move(invocation));
    return true;
  }
  // A linear scan of the table where the first route whose name matches wins, so a later entry
  // with the same name would never run.
  for (const auto& route : ROUTES) {
    if (route.name != name) continue;
    // The state is fetched on every call. When the shell holds none, the command is answered with
    // state_not_managed's text and its body never runs.
    const std::shared_ptr<AppState> state = shell.state.get();
    answer(invocation, state ? run_body(route.body, invocation, *state) : Reply::error(state_not_managed(name)));
    return true;
  }
  // No route matched, so the invocation is left unanswered for the shell to report.
  return false;
}

}  // namespace solvane
