// Events out to the page: the core emits from any thread; delivery hops to the main loop and
// runs window.__SOLVANE__.dispatch in the page, only for events the page listens to.
//
// The payload reaches the page as JSON text, parsed once there with JSON.parse (far quicker
// than compiling the same payload as script): a small one in a string literal, a large one
// named, for the page to pull in parts.
#include "json/json_writer.h"
#include "shell/shell_state.h"

namespace solvane::shell {

void deliver_event(ShellState& state, const std::string& event, std::string payload) {
  auto it = state.listeners.find(event);
  if (it == state.listeners.end() || it->second <= 0 || !state.view) return;
  if (!is_app_uri(webkit_web_view_get_uri(state.view))) return;
  std::string script = "window.__SOLVANE__&&window.__SOLVANE__.dispatch(";
  json::append_string(script, event);
  if (payload.size() > kInlineTextLimit) {
    script += ",undefined,";
    json::append_string(script, hand_over_text(state, std::move(payload)));
  } else if (!payload.empty()) {
    script += ',';
    json::append_string(script, payload);
  }
  script += ')';
  webkit_web_view_evaluate_javascript(state.view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

EventEmitter make_emitter(ShellState& state) {
  return [shell_state = &state](std::string_view event, std::string payload) {
    struct Pending {
      ShellState* state;
      std::string event, payload;
    };
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto* p = static_cast<Pending*>(data);
          deliver_event(*p->state, p->event, std::move(p->payload));
          return G_SOURCE_REMOVE;
        },
        new Pending{shell_state, std::string(event), std::move(payload)},
        [](gpointer data) { delete static_cast<Pending*>(data); });
  };
}

}  // namespace solvane::shell
