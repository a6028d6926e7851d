#include "commands/long_commands.h"

#include <thread>

namespace solvane {

bool is_long_command(std::string_view name) {
  return name == "export_kit" || name == "prepare_test_image" || name == "send_to_photoshop";
}

void dispatch_long_command(Shell&, Invocation invocation) {
  std::thread([inv = std::move(invocation)] {
    inv.responder->reply(Reply::error("Command " + inv.command + " is not available yet"));
  }).detach();
}

}  // namespace solvane
