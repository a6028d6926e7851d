#pragma once
// Shell operations: what the page asks of the window and the desktop rather than of the program
// (events, theme, window moves, dialogs, revealing files). The page names one
// "plugin:<group>|<operation>" (for example "plugin:window|set_theme"); it runs only when the
// capability grants "<group>:<operation>" ("window:set-theme") to the window the page is in.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/invocation.h"
#include "shell/shell_state.h"

namespace solvane::shell {

// True for names of the shell-operation form.
bool is_shell_operation(std::string_view command);
// Runs the operation when the capability grants it to the window the call names (the "label"
// argument, else the one window); otherwise rejects the call with "<command> not allowed on
// window <label>". Replies exactly once.
void run_shell_operation(ShellState& state, const std::string& command, const nlohmann::json& args,
                         std::shared_ptr<Responder> responder);

// dialogs.cpp: native open, save and message dialogs; each replies when the user answers.
void open_dialog(ShellState& state, const nlohmann::json& args, std::shared_ptr<Responder> responder);
void save_dialog(ShellState& state, const nlohmann::json& args, std::shared_ptr<Responder> responder);
void message_dialog(ShellState& state, const nlohmann::json& args, std::shared_ptr<Responder> responder);

// opener.cpp: shows the items selected in the file manager (FileManager1 over D-Bus), falling
// back to opening the folder of the first item.
void reveal_items(const std::vector<std::string>& paths);

}  // namespace solvane::shell
