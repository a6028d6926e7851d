// WebDriver automation, on only with the --automation switch: WebKitWebDriver starts the
// application with WEBKIT_INSPECTOR_SERVER naming a loopback address, connects to it and asks
// for the browsing context, which is the main window's web view.
#include "shell/runtime.h"

namespace solvane::shell {
namespace {

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  auto& rt = *static_cast<Runtime*>(data);
  ensure_main_window(rt);
  return rt.view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto& rt = *static_cast<Runtime*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, rt.ctx.product.package_name.c_str());
  webkit_application_info_set_version(info, rt.ctx.product.version.major, rt.ctx.product.version.minor,
                                      rt.ctx.product.version.patch);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), &rt);
}

}  // namespace

void enable_automation(Runtime& rt) {
  webkit_web_context_set_automation_allowed(rt.web_context, TRUE);
  g_signal_connect(rt.web_context, "automation-started", G_CALLBACK(on_automation_started), &rt);
}

}  // namespace solvane::shell
