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

// bridge.cpp: commands in from the page, replies back.
void install_bridge(Runtime& rt, WebKitUserContentManager* manager);
// events.cpp: the emitter handed to the core (any thread), and delivery on the main thread.
EventEmitter make_emitter(Runtime& rt);
void deliver_event(Runtime& rt, const std::string& event, const std::string& payload);

// drag_drop.cpp: files dragged onto the web view become "file-drag" events.
void install_file_drops(Runtime& rt);
// automation.cpp
void enable_automation(Runtime& rt);

}  // namespace solvane::shell
