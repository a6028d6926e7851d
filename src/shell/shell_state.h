#pragma once
// The shell's process-wide state: the context, the program's hooks, the GTK application, its one
// window and web view, and what the page has registered. Made once by run_application and shared
// by the window, the schemes, the bridge and the shell operations; touched on the main thread
// only. The functions below are the shell's parts that work on it, each in its own file.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/application.h"

namespace solvane::shell {

struct ShellState {
  Context ctx;
  Hooks hooks;
  Shell core;  // the core's view of the shell: data directory, emit, arguments, state registry

  bool automation = false;  // the page may be driven by WebKitWebDriver
  std::string token;        // proves a message comes from the script the shell put in the page

  GtkApplication* gtk_app = nullptr;
  WebKitWebContext* web_context = nullptr;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  bool set_up = false;  // the set-up hook has run

  std::map<std::string, int> listeners;  // event name -> listeners the page registered
  // Parts of large texts waiting for the page to pull them, by "<id>/<part>"; a new document
  // starts without them. A part of an array is its elements only, without the brackets.
  struct TextPart {
    GBytes* bytes;
    bool array_elements;
  };
  std::map<std::string, TextPart> texts;
  void clear_texts();

  // A copy of the pointer press the web view is holding (until its release), from which a
  // window drag starts; null when there is none.
  GdkEvent* press = nullptr;
  // When the web process last ended unexpectedly (monotonic microseconds), to pace reloads.
  gint64 web_process_ended = 0;
};

// window.cpp: creates the configured window with its web view (once), then runs the set-up hook.
void ensure_main_window(ShellState& state);
// Switches the window's theme (dark or light) through GTK's prefer-dark setting.
void set_window_theme(ShellState& state, bool dark);

// schemes: the page origin and the asset protocol. Each is secure and CORS-enabled, its
// handler called with the state.
void register_scheme(ShellState& state, WebKitWebContext* context, const char* scheme,
                     WebKitURISchemeRequestCallback handler);
void register_page_scheme(ShellState& state, WebKitWebContext* context);
// Whether `uri` is a page of the page origin ("app://localhost").
bool is_app_uri(const char* uri);
void register_asset_scheme(ShellState& state, WebKitWebContext* context);
// Texts up to this size go to the page at once (as a script value or a string literal, which
// costs the main loop some 25 ms a MiB); larger ones in parts the page pulls.
inline constexpr size_t kInlineTextLimit = 1 << 20;
// page_texts.cpp: keeps `text` in parts for the page and returns its name, "<id>/<parts>"; the
// page asks for "<id>/<part>" for each part from 0, and gets each once. Given the cuts of a
// JSON array (json::ArrayText), the parts are cut there and each is an array of its own.
std::string hand_over_text(ShellState& state, std::string text, std::vector<size_t> cuts = {});
std::optional<std::string> take_text_part(ShellState& state, const std::string& name);

// bridge.cpp: commands in from the page, replies back.
void install_bridge(ShellState& state, WebKitUserContentManager* manager);
// events.cpp: the emitter handed to the core (any thread), and delivery on the main thread.
EventEmitter make_emitter(ShellState& state);
void deliver_event(ShellState& state, const std::string& event, std::string payload);

// drag_drop.cpp: files dragged onto the web view become "file-drag" events.
void install_file_drops(ShellState& state);
// automation.cpp
void enable_automation(ShellState& state);

}  // namespace solvane::shell
