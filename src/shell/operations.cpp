/*
 * Dispatches the page's plugin: commands. run_shell_operation turns the command name into a
 * permission string and checks it against the context's capability for the target window. It then
 * routes the command to a handler that replies through the responder; dialogs keep the shared
 * responder and reply later. Listener counts kept in ShellState gate which events deliver_event
 * sends, and start_dragging consumes the stored pointer press.
 */
#include "shell/operations.h"

#include <algorithm>
#include <optional>

#include "commands/dispatch.h"

namespace solvane::shell {
namespace {

using nlohmann::json;

// Accepts only ASCII letters, digits and - / : _; an empty name fails.
bool valid_event_name(const std::string& name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
           c == ':' || c == '_';
  });
}

// A string argument, or nullopt when absent or of another type.
std::optional<std::string> text_arg(const json& args, const char* key) {
  if (!args.is_object()) return std::nullopt;
  auto it = args.find(key);
  if (it == args.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

void listen(ShellState& state, const json& args, Responder& responder, int delta) {
  auto event = text_arg(args, "event");
  if (!event || !valid_event_name(*event)) {
    responder.reply(Reply::error("Invalid event name"));
    return;
  }
  // operator[] creates the entry at 0 for a new name, so unlistening an unknown event leaves it at
  // 0 rather than -1.
  int& count = state.listeners[*event];
  count = std::max(0, count + delta);
  responder.reply(Reply::null());
}

void set_theme(ShellState& state, const json& args, Responder& responder) {
  auto it = args.is_object() ? args.find("theme") : args.end();
  // An absent or null theme restores the configured initial theme.
  if (it == args.end() || it->is_null()) {
    set_window_theme(state, state.ctx.window.dark);
  } else if (it->is_string() && (*it == "dark" || *it == "light")) {
    set_window_theme(state, *it == "dark");
  } else {
    responder.reply(Reply::error("Invalid theme: expected \"dark\", \"light\" or null"));
    return;
  }
  responder.reply(Reply::null());
}

// The move takes the pointer, so the web view would never see the press end: the page would get
// no mouseup or click, and its next press no pointerdown. The web view is handed the release
// first, where the press was, and then the window manager (or GDK) moves the window.
void start_dragging(ShellState& state, Responder& responder) {
  if (!state.window || !state.view || !state.press) {
    responder.reply(Reply::error("No pointer press to drag the window with"));
    return;
  }
  // Taken and cleared first, so a second call without a new press fails instead of reusing a freed
  // event.
  GdkEvent* press = state.press;
  state.press = nullptr;
  const GdkEventButton p = press->button;
  GdkEvent* release = gdk_event_copy(press);
  release->button.type = GDK_BUTTON_RELEASE;
  // Sets the mask bit of the released button: button 3 gives GDK_BUTTON1_MASK << 2, i.e.
  // GDK_BUTTON3_MASK. Other buttons get no bit.
  if (p.button >= 1 && p.button <= 5) release->button.state |= GDK_BUTTON1_MASK << (p.button - 1);
  gtk_widget_event(GTK_WIDGET(state.view), release);
  gdk_event_free(release);
  gdk_event_free(press);
  gtk_window_begin_move_drag(state.window, static_cast<int>(p.button), static_cast<int>(p.x_root),
                             static_cast<int>(p.y_root), p.time);
  responder.reply(Reply::null());
}

void reveal(const json& args, Responder& responder) {
  std::vector<std::string> paths;
  if (args.is_object() && args.contains("paths") && args["paths"].is_array()) {
    for (const auto& p : args["paths"])
      if (p.is_string() && p.get<std::string>().starts_with('/')) paths.push_back(p.get<std::string>());
  }
  if (paths.empty()) {
    responder.reply(Reply::error("Expected a list of absolute paths"));
    return;
  }
  reveal_items(paths);
  responder.reply(Reply::null());
}

// "plugin:window|set_theme" -> "window:set-theme"; empty for a name of another form.
std::string operation_permission(std::string_view command) {
  // For example, "plugin:dialog|open" loses its 7-character prefix to give "dialog|open", then
  // "dialog:open". An empty group or operation yields empty.
  if (!is_shell_operation(command)) return {};
  command.remove_prefix(7);
  const size_t bar = command.find('|');
  if (bar == std::string_view::npos || bar == 0 || bar + 1 == command.size()) return {};
  std::string out(command.substr(0, bar));
  out += ':';
  // Underscores become hyphens only in the operation part: "window|start_dragging" gives
  // "window:start-dragging".
  for (char c : command.substr(bar + 1)) out += c == '_' ? '-' : c;
  return out;
}

}  // namespace

bool is_shell_operation(std::string_view command) { return command.starts_with("plugin:"); }

void run_shell_operation(ShellState& state, const std::string& command, const json& args,
                         std::shared_ptr<Responder> responder) {
  // The permission is checked against the label in the arguments, falling back to the configured
  // window's label.
  const std::string label = text_arg(args, "label").value_or(state.ctx.window.label);
  const std::string permission = operation_permission(command);
  // An empty permission, from a malformed name, is refused like a disallowed one, with the same
  // message.
  if (permission.empty() || !state.ctx.capability.allows(permission, label)) {
    responder->reply(Reply::error(command + " not allowed on window " + label));
    return;
  }
  if (permission == "event:listen") return listen(state, args, *responder, +1);
  if (permission == "event:unlisten") return listen(state, args, *responder, -1);
  if (permission == "window:set-theme") return set_theme(state, args, *responder);
  if (permission == "window:start-dragging") return start_dragging(state, *responder);
  if (permission == "dialog:open") return open_dialog(state, args, responder);
  if (permission == "dialog:save") return save_dialog(state, args, responder);
  if (permission == "dialog:message") return message_dialog(state, args, responder);
  if (permission == "opener:reveal-item-in-dir") return reveal(args, *responder);
  // Reached when the capability allows a permission that no branch handles.
  responder->reply(Reply::error(command_not_found_text(command)));
}

}  // namespace solvane::shell
