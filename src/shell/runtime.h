#pragma once
// The GTK side of the shell: one process-wide runtime shared by the window, the schemes, the
// bridge and the shell operations. Touched on the main thread only, except where noted.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <string>
#include <vector>

#include "shell/builder.h"

namespace solvane::shell {

struct Runtime {
  Context ctx;
  Shell core;
  std::vector<std::string> args;
  std::vector<Facility> facilities;
  SetupHook setup;
  CommandHandler handler;
  RunEventCallback on_event;
  Application* application = nullptr;

  bool automation = false;   // the page may be driven by WebKitWebDriver
  std::string token;         // proves a message comes from the script the shell put in the page

  GtkApplication* gtk_app = nullptr;
  WebKitWebContext* web_context = nullptr;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  bool set_up = false;

  std::map<std::string, int> listeners;  // event name -> listeners the page registered
  // Parts of large texts waiting for the page to fetch them through the ipc: scheme, by
  // "<id>/<part>"; a new document starts without them.
  std::map<std::string, GBytes*> texts;
  void clear_texts();

  // A copy of the pointer press the web view is holding (until its release), from which a
  // window drag starts; null when there is none.
  GdkEvent* press = nullptr;
  // When the web process last ended unexpectedly (monotonic microseconds), to pace reloads.
  gint64 web_process_ended = 0;

  bool has(Facility f) const;
  // The page origin ("app://localhost") and whether `uri` is a page of it.
  static bool is_app_uri(const char* uri);
};

// window.cpp: creates the configured window with its web view (once), then runs set-up.
void ensure_main_window(Runtime& rt);
// Switches the window's theme (dark or light) through GTK's prefer-dark setting.
void set_window_theme(Runtime& rt, bool dark);

// schemes: the page origin and the asset protocol.
void register_page_scheme(Runtime& rt, WebKitWebContext* context);
void register_asset_scheme(Runtime& rt, WebKitWebContext* context);
// ipc_scheme.cpp: texts the page fetches once. Returns "<id>/<parts>": the page fetches
// ipc://localhost/text/<id>/<part> for each part from 0 and joins them.
void register_ipc_scheme(Runtime& rt, WebKitWebContext* context);
std::string hand_over_text(Runtime& rt, std::string text);
// Texts up to this size go to the page inline (as a script value or a string literal, which
// costs the main loop some milliseconds a MiB); larger ones through the ipc: scheme.
inline constexpr size_t kInlineTextLimit = 1 << 20;

// bridge.cpp: commands in from the page, replies back.
void install_bridge(Runtime& rt, WebKitUserContentManager* manager);
// events.cpp: the emitter handed to the core (any thread), and delivery on the main thread.
EventEmitter make_emitter(Runtime& rt);
void deliver_event(Runtime& rt, const std::string& event, std::string payload);

// drag_drop.cpp: files dragged onto the web view become "file-drag" events.
void install_file_drops(Runtime& rt);
// automation.cpp
void enable_automation(Runtime& rt);

}  // namespace solvane::shell
