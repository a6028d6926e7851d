// Events out to the page: the core emits from any thread; delivery hops to the main loop and
// runs window.__SOLVANE__.dispatch in the page, only for events the page listens to.
#include "json/json_writer.h"
#include "shell/runtime.h"

namespace solvane::shell {

void deliver_event(Runtime& rt, const std::string& event, const std::string& payload) {
  auto it = rt.listeners.find(event);
  if (it == rt.listeners.end() || it->second <= 0 || !rt.view) return;
  if (!Runtime::is_app_uri(webkit_web_view_get_uri(rt.view))) return;
  // The payload is compact JSON, which is also a JavaScript expression.
  std::string script = "window.__SOLVANE__&&window.__SOLVANE__.dispatch(";
  script += json::quote(event);
  script += ',';
  script += payload.empty() ? "null" : payload;
  script += ')';
  webkit_web_view_evaluate_javascript(rt.view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

EventEmitter make_emitter(Runtime& rt) {
  Runtime* runtime = &rt;
  return [runtime](std::string_view event, std::string payload) {
    struct Pending {
      Runtime* rt;
      std::string event, payload;
    };
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto* p = static_cast<Pending*>(data);
          deliver_event(*p->rt, p->event, p->payload);
          return G_SOURCE_REMOVE;
        },
        new Pending{runtime, std::string(event), std::move(payload)},
        [](gpointer data) { delete static_cast<Pending*>(data); });
  };
}

}  // namespace solvane::shell
