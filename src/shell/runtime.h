#pragma once
// The GTK side of the shell: one process-wide runtime shared by the window, the schemes, the
// bridge and the shell operations. Touched on the main thread only, except where noted.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <optional>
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

  bool has(Facility f) const;
  // The page origin ("app://localhost") and whether `uri` is a page of it.
  static bool is_app_uri(const char* uri);
};

// window.cpp: creates the configured window with its web view (once), then runs set-up.
void ensure_main_window(Runtime& rt);
// Switches the window's theme (dark or light) through GTK's prefer-dark setting.
void set_window_theme(Runtime& rt, bool dark);

// schemes: the page origin and the asset protocol. Each is secure and CORS-enabled, its
// handler called with the runtime.
void register_scheme(Runtime& rt, WebKitWebContext* context, const char* scheme,
                     WebKitURISchemeRequestCallback handler);
void register_page_scheme(Runtime& rt, WebKitWebContext* context);
void register_asset_scheme(Runtime& rt, WebKitWebContext* context);
// Texts up to this size go to the page at once (as a script value or a string literal, which
// costs the main loop some 25 ms a MiB); larger ones in parts the page pulls.
inline constexpr size_t kInlineTextLimit = 1 << 20;
// page_texts.cpp: keeps `text` in parts for the page and returns its name, "<id>/<parts>"; the
// page asks for "<id>/<part>" for each part from 0, and gets each once. Given the cuts of a
// JSON array (json::ArrayText), the parts are cut there and each is an array of its own.
// `until_taken` is kept until the last part has been taken (or the parts are dropped).
std::string hand_over_text(Runtime& rt, std::string text, std::vector<size_t> cuts = {},
                           std::shared_ptr<void> until_taken = nullptr);
std::optional<std::string> take_text_part(Runtime& rt, const std::string& name);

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
