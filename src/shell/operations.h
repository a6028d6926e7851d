#pragma once
// Shell operations the page may call ("plugin:<facility>|<operation>"), each checked against
// the capability before it runs.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/invocation.h"
#include "shell/runtime.h"

namespace solvane::shell {

// True for names of the shell-operation form.
bool is_shell_operation(std::string_view command);
// "plugin:window|set_theme" -> "window:set-theme"; empty for a name of another form.
std::string operation_permission(std::string_view command);
// Runs the operation when the capability grants it for the target window (the "label"
// argument, else the main window); otherwise rejects the call. Replies exactly once.
void run_shell_operation(Runtime& rt, const std::string& command, const nlohmann::json& args,
                         std::shared_ptr<Responder> responder);

// dialogs.cpp: native open, save and message dialogs; each replies when the user answers.
void open_dialog(Runtime& rt, const nlohmann::json& args, std::shared_ptr<Responder> responder);
void save_dialog(Runtime& rt, const nlohmann::json& args, std::shared_ptr<Responder> responder);
void message_dialog(Runtime& rt, const nlohmann::json& args, std::shared_ptr<Responder> responder);

// opener.cpp: shows the items selected in the file manager (FileManager1 over D-Bus), falling
// back to opening the folder of the first item.
void reveal_items(const std::vector<std::string>& paths);

}  // namespace solvane::shell
