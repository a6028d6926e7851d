// The one configured window: a client-side-decorated GTK window whose web view reaches the top
// edge, with the window's own buttons floating over the page's top-left corner.
#include <cstdio>
#include <cstdlib>

#include "shell/runtime.h"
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
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // Frames show only the application's own pages (and blank documents).
    if (!Runtime::is_app_uri(uri) && g_strcmp0(uri, "about:blank") != 0) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

void forget_press(Runtime& rt) {
  if (rt.press) gdk_event_free(rt.press);
  rt.press = nullptr;
}

gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto& rt = *static_cast<Runtime*>(data);
  if (event->type == GDK_BUTTON_PRESS) {
    forget_press(rt);
    rt.press = gdk_event_copy(reinterpret_cast<GdkEvent*>(event));
  }
  return FALSE;
}

gboolean on_button_release(GtkWidget*, GdkEventButton*, gpointer data) {
  forget_press(*static_cast<Runtime*>(data));
  return FALSE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // A new document starts without listeners and without texts left for the last one.
  if (event == WEBKIT_LOAD_COMMITTED) {
    static_cast<Runtime*>(data)->listeners.clear();
    static_cast<Runtime*>(data)->clear_texts();
  }
}

void load_page(Runtime& rt) {
  const std::string url = "app://localhost/" + rt.ctx.window.url;
  webkit_web_view_load_uri(rt.view, url.c_str());
}

// The page's process died (a crash, or the system ended it): the window would stay blank, so the
// page is loaded again, at once, or after two seconds when it died within two seconds of the
// last time (a page that keeps crashing does not spin).
void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto& rt = *static_cast<Runtime*>(data);
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  std::fprintf(stderr, "The page's web process ended (%s); loading the page again\n",
               reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "memory limit" : "crash");
  forget_press(rt);
  rt.listeners.clear();
  rt.clear_texts();
  constexpr gint64 kPace = 2 * G_USEC_PER_SEC;
  const gint64 now = g_get_monotonic_time();
  const bool again_soon = rt.web_process_ended != 0 && now - rt.web_process_ended < kPace;
  rt.web_process_ended = now;
  g_timeout_add(again_soon ? kPace / 1000 : 0, [](gpointer p) -> gboolean {
    load_page(*static_cast<Runtime*>(p));
    return G_SOURCE_REMOVE;
  }, &rt);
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

void run_setup(Runtime& rt) {
  if (rt.set_up) return;
  rt.set_up = true;
  if (rt.setup) {
    if (auto result = rt.setup(rt.core); !result) {
      std::fprintf(stderr, "Failed to setup app: error encountered during setup hook: %s\n", result.error().c_str());
      std::fflush(stderr);
      show_start_failure(rt.window, result.error(), rt.core.app_data_dir ? rt.core.app_data_dir() : std::nullopt);
      std::exit(1);
    }
  }
  if (rt.on_event && rt.application) rt.on_event(*rt.application, RunEvent{RunEvent::Kind::Ready, {}});
}

}  // namespace

void set_window_theme(Runtime&, bool dark) {
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
}

void ensure_main_window(Runtime& rt) {
  if (rt.window) {
    gtk_window_present(rt.window);
    return;
  }
  const WindowConfig& cfg = rt.ctx.window;
  set_window_theme(rt, cfg.dark);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  install_bridge(rt, content);
  rt.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", rt.web_context,
                                         "user-content-manager", content, "is-controlled-by-automation",
                                         rt.automation ? TRUE : FALSE, nullptr));
  g_object_unref(content);

  WebKitSettings* settings = webkit_web_view_get_settings(rt.view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_enable_webgl(settings, TRUE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);

  const GdkRGBA background{cfg.background.r / 255.0, cfg.background.g / 255.0, cfg.background.b / 255.0,
                           cfg.background.a / 255.0};
  webkit_web_view_set_background_color(rt.view, &background);
  g_signal_connect(rt.view, "decide-policy", G_CALLBACK(on_decide_policy), &rt);
  g_signal_connect(rt.view, "button-press-event", G_CALLBACK(on_button_press), &rt);
  g_signal_connect(rt.view, "button-release-event", G_CALLBACK(on_button_release), &rt);
  g_signal_connect(rt.view, "load-changed", G_CALLBACK(on_load_changed), &rt);
  g_signal_connect(rt.view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &rt);
  g_signal_connect(rt.view, "context-menu", G_CALLBACK(on_context_menu), &rt);
  if (cfg.drag_drop) install_file_drops(rt);

  GtkWidget* window = gtk_application_window_new(rt.gtk_app);
  rt.window = GTK_WINDOW(window);
  gtk_window_set_title(rt.window, cfg.title.c_str());
  gtk_window_set_default_size(rt.window, cfg.width, cfg.height);
  gtk_window_set_resizable(rt.window, cfg.resizable);
  add_css(std::string(kControlsCss) + window_css(cfg.background));
  gtk_style_context_add_class(gtk_widget_get_style_context(window), "solvane-main");

  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(rt.view));
  // The minimum inner size: the window cannot shrink below its content's request.
  gtk_widget_set_size_request(overlay, cfg.min_width, cfg.min_height);
  if (cfg.overlay_titlebar) {
    // An empty title bar makes the window client-side decorated without a title area; the
    // window buttons float over the page instead.
    GtkWidget* empty = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_no_show_all(empty, TRUE);
    gtk_window_set_titlebar(rt.window, empty);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), window_controls());
  } else if (cfg.hidden_title) {
    // A title bar with the window buttons and no title text.
    GtkWidget* bar = gtk_header_bar_new();
    gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(bar), TRUE);
    gtk_header_bar_set_custom_title(GTK_HEADER_BAR(bar), gtk_label_new(""));
    gtk_window_set_titlebar(rt.window, bar);
  }
  gtk_container_add(GTK_CONTAINER(window), overlay);

  load_page(rt);
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(GTK_WIDGET(rt.view));

  run_setup(rt);
}

}  // namespace solvane::shell
