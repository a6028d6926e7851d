// Events out to the page: the core emits from any thread; delivery hops to the main loop and
// runs window.__SOLVANE__.dispatch in the page, only for events the page listens to.
//
// The payload reaches the page as its JSON text in a string literal and is parsed once there
// with JSON.parse, which is far quicker than compiling the same payload as script. The script
// is built on the emitting thread, so a large payload costs the main loop only its hand-over.
#include "json/json_writer.h"
#include "shell/runtime.h"

namespace solvane::shell {
namespace {

std::string event_script(std::string_view event, std::string_view payload) {
  std::string script = "window.__SOLVANE__&&window.__SOLVANE__.dispatch(";
  script.reserve(script.size() + event.size() + payload.size() + payload.size() / 8 + 16);
  json::append_string(script, event);
  if (!payload.empty()) {
    script += ',';
    json::append_string(script, payload);
  }
  script += ')';
  return script;
}

void deliver_script(Runtime& rt, const std::string& event, const std::string& script) {
  auto it = rt.listeners.find(event);
  if (it == rt.listeners.end() || it->second <= 0 || !rt.view) return;
  if (!Runtime::is_app_uri(webkit_web_view_get_uri(rt.view))) return;
  webkit_web_view_evaluate_javascript(rt.view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

}  // namespace

void deliver_event(Runtime& rt, const std::string& event, const std::string& payload) {
  deliver_script(rt, event, event_script(event, payload));
}

EventEmitter make_emitter(Runtime& rt) {
  Runtime* runtime = &rt;
  return [runtime](std::string_view event, std::string payload) {
    struct Pending {
      Runtime* rt;
      std::string event, script;
    };
    std::string script = event_script(event, payload);
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto* p = static_cast<Pending*>(data);
          deliver_script(*p->rt, p->event, p->script);
          return G_SOURCE_REMOVE;
        },
        new Pending{runtime, std::string(event), std::move(script)},
        [](gpointer data) { delete static_cast<Pending*>(data); });
  };
}

}  // namespace solvane::shell
