// The one configured window: a client-side-decorated GTK window whose web view reaches the top
// edge, with the window's own buttons floating over the page's top-left corner.
#include <cstdio>
#include <cstdlib>

#include "shell/shell_state.h"
#include "shell/start_failure_dialog.h"

namespace solvane::shell {
namespace {

constexpr const char* kControlsCss = R"css(
headerbar.solvane-controls {
  background: transparent;
  border: none;
  box-shadow: none;
  min-height: 0;
  padding: 6px 8px;
}
headerbar.solvane-controls button.titlebutton { margin: 0 2px; }
)css";

// The window's own background, seen before the page has painted.
std::string window_css(const Rgba& c) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "window.solvane-main { background-color: rgba(%d,%d,%d,%.3f); }", c.r, c.g, c.b,
                c.a / 255.0);
  return buf;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // Frames show only the application's own pages (and blank documents).
    if (!is_app_uri(uri) && g_strcmp0(uri, "about:blank") != 0) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

void forget_press(ShellState& state) {
  if (state.press) gdk_event_free(state.press);
  state.press = nullptr;
}

gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto& state = *static_cast<ShellState*>(data);
  if (event->type == GDK_BUTTON_PRESS) {
    forget_press(state);
    state.press = gdk_event_copy(reinterpret_cast<GdkEvent*>(event));
  }
  return FALSE;
}

gboolean on_button_release(GtkWidget*, GdkEventButton*, gpointer data) {
  forget_press(*static_cast<ShellState*>(data));
  return FALSE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // A new document starts without listeners and without texts left for the last one.
  if (event == WEBKIT_LOAD_COMMITTED) {
    static_cast<ShellState*>(data)->listeners.clear();
    static_cast<ShellState*>(data)->clear_texts();
  }
}

void load_page(ShellState& state) {
  const std::string url = "app://localhost/" + state.ctx.window.url;
  webkit_web_view_load_uri(state.view, url.c_str());
}

// The page's process died (a crash, or the system ended it): the window would stay blank, so the
// page is loaded again, at once, or after two seconds when it died within two seconds of the
// last time (a page that keeps crashing does not spin).
void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto& state = *static_cast<ShellState*>(data);
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  std::fprintf(stderr, "The page's web process ended (%s); loading the page again\n",
               reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "memory limit" : "crash");
  forget_press(state);
  state.listeners.clear();
  state.clear_texts();
  constexpr gint64 kPace = 2 * G_USEC_PER_SEC;
  const gint64 now = g_get_monotonic_time();
  const bool again_soon = state.web_process_ended != 0 && now - state.web_process_ended < kPace;
  state.web_process_ended = now;
  g_timeout_add(
      again_soon ? kPace / 1000 : 0,
      [](gpointer p) -> gboolean {
        load_page(*static_cast<ShellState*>(p));
        return G_SOURCE_REMOVE;
      },
      &state);
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
  return TRUE;  // the page draws its own menus
}

void add_css(const std::string& text) {
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, text.c_str(), -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
}

GtkWidget* window_controls() {
  GtkWidget* bar = gtk_header_bar_new();
  gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(bar), TRUE);
  gtk_header_bar_set_decoration_layout(GTK_HEADER_BAR(bar), "close,minimize,maximize:");
  gtk_header_bar_set_has_subtitle(GTK_HEADER_BAR(bar), FALSE);
  gtk_style_context_add_class(gtk_widget_get_style_context(bar), "solvane-controls");
  gtk_widget_set_halign(bar, GTK_ALIGN_START);
  gtk_widget_set_valign(bar, GTK_ALIGN_START);
  return bar;
}

void run_setup(ShellState& state) {
  if (state.set_up) return;
  state.set_up = true;
  if (state.hooks.setup) {
    if (auto result = state.hooks.setup(state.core); !result) {
      std::fprintf(stderr, "Failed to setup app: error encountered during setup hook: %s\n", result.error().c_str());
      std::fflush(stderr);
      show_start_failure(state.window, result.error(),
                         state.core.app_data_dir ? state.core.app_data_dir() : std::nullopt);
      std::exit(1);
    }
  }
}

}  // namespace

void set_window_theme(ShellState&, bool dark) {
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
}

void ensure_main_window(ShellState& state) {
  if (state.window) {
    gtk_window_present(state.window);
    return;
  }
  const WindowConfig& cfg = state.ctx.window;
  set_window_theme(state, cfg.dark);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  install_bridge(state, content);
  state.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", state.web_context,
                                            "user-content-manager", content, "is-controlled-by-automation",
                                            state.automation ? TRUE : FALSE, nullptr));
  g_object_unref(content);

  WebKitSettings* settings = webkit_web_view_get_settings(state.view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_enable_webgl(settings, TRUE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);

  const GdkRGBA background{cfg.background.r / 255.0, cfg.background.g / 255.0, cfg.background.b / 255.0,
                           cfg.background.a / 255.0};
  webkit_web_view_set_background_color(state.view, &background);
  g_signal_connect(state.view, "decide-policy", G_CALLBACK(on_decide_policy), &state);
  g_signal_connect(state.view, "button-press-event", G_CALLBACK(on_button_press), &state);
  g_signal_connect(state.view, "button-release-event", G_CALLBACK(on_button_release), &state);
  g_signal_connect(state.view, "load-changed", G_CALLBACK(on_load_changed), &state);
  g_signal_connect(state.view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &state);
  g_signal_connect(state.view, "context-menu", G_CALLBACK(on_context_menu), &state);
  if (cfg.drag_drop) install_file_drops(state);

  GtkWidget* window = gtk_application_window_new(state.gtk_app);
  state.window = GTK_WINDOW(window);
  gtk_window_set_title(state.window, cfg.title.c_str());
  gtk_window_set_default_size(state.window, cfg.width, cfg.height);
  gtk_window_set_resizable(state.window, cfg.resizable);
  add_css(std::string(kControlsCss) + window_css(cfg.background));
  gtk_style_context_add_class(gtk_widget_get_style_context(window), "solvane-main");

  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(state.view));
  // The minimum inner size: the window cannot shrink below its content's request.
  gtk_widget_set_size_request(overlay, cfg.min_width, cfg.min_height);
  if (cfg.overlay_titlebar) {
    // An empty title bar makes the window client-side decorated without a title area; the
    // window buttons float over the page instead.
    GtkWidget* empty = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_no_show_all(empty, TRUE);
    gtk_window_set_titlebar(state.window, empty);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), window_controls());
  } else if (cfg.hidden_title) {
    // A title bar with the window buttons and no title text.
    GtkWidget* bar = gtk_header_bar_new();
    gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(bar), TRUE);
    gtk_header_bar_set_custom_title(GTK_HEADER_BAR(bar), gtk_label_new(""));
    gtk_window_set_titlebar(state.window, bar);
  }
  gtk_container_add(GTK_CONTAINER(window), overlay);

  load_page(state);
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(GTK_WIDGET(state.view));

  run_setup(state);
}

}  // namespace solvane::shell
