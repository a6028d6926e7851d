// WebDriver automation, on only with the --automation switch: WebKitWebDriver starts the
// application with WEBKIT_INSPECTOR_SERVER naming a loopback address, connects to it and asks
// for the browsing context, which is the main window's web view.
#include "shell/shell_state.h"

namespace solvane::shell {
namespace {

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  auto& state = *static_cast<ShellState*>(data);
  ensure_main_window(state);
  return state.view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto& state = *static_cast<ShellState*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, state.ctx.product.package_name.c_str());
  webkit_application_info_set_version(info, state.ctx.product.version.major, state.ctx.product.version.minor,
                                      state.ctx.product.version.patch);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), &state);
}

}  // namespace

void enable_automation(ShellState& state) {
  webkit_web_context_set_automation_allowed(state.web_context, TRUE);
  g_signal_connect(state.web_context, "automation-started", G_CALLBACK(on_automation_started), &state);
}

}  // namespace solvane::shell
