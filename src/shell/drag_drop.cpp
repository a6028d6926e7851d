// Files dragged from other applications onto the web view reach the page as "file-drag" events
// ({type: "enter" | "over" | "drop" | "leave", paths, position}), the position in device
// pixels. Such drags are taken from WebKit, so a dropped file never replaces the page; drags
// that start inside the page stay WebKit's.
#include "app/run_events.h"
#include "json/json_writer.h"
#include "platform/utf8.h"
#include "shell/shell_state.h"

namespace solvane::shell {
namespace {

constexpr const char* kEvent = "file-drag";

struct DropState {
  ShellState* state = nullptr;
  bool requested = false;      // the file list of the current drag was asked for
  bool inside = false;         // an enter was sent and no leave or drop since
  bool dropping = false;       // dropped before the file list arrived
  bool leave_pending = false;  // GTK sends drag-leave right before drag-drop: wait and see
  std::vector<std::string> paths;
  int x = 0, y = 0;

  void reset() {
    requested = inside = dropping = leave_pending = false;
    paths.clear();
  }
};

std::string payload(const char* type, const DropState& s, bool with_paths, bool with_position) {
  json::Writer w;
  w.begin_object().key("type").value(type);
  if (with_paths) {
    w.key("paths").begin_array();
    for (const auto& p : s.paths) w.value(p);
    w.end_array();
  }
  if (with_position) {
    const int scale = s.state->view ? gtk_widget_get_scale_factor(GTK_WIDGET(s.state->view)) : 1;
    w.key("position").begin_object().key("x").value(s.x * scale).key("y").value(s.y * scale).end_object();
  }
  w.end_object();
  return w.str();
}

void emit(DropState& s, const char* type, bool with_paths, bool with_position) {
  deliver_event(*s.state, kEvent, payload(type, s, with_paths, with_position));
}

GdkAtom uri_list() { return gdk_atom_intern_static_string("text/uri-list"); }

// A drag from another application that offers a list of URIs.
bool is_file_drag(GdkDragContext* context) {
  if (gtk_drag_get_source_widget(context)) return false;
  for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next)
    if (GDK_POINTER_TO_ATOM(t->data) == uri_list()) return true;
  return false;
}

void request_paths(GtkWidget* widget, GdkDragContext* context, guint time, DropState& s) {
  if (s.requested) return;
  s.requested = true;
  gtk_drag_get_data(widget, context, uri_list(), time);
}

void finish_drop(DropState& s, GdkDragContext* context, guint time) {
  emit(s, "drop", true, true);
  gtk_drag_finish(context, TRUE, FALSE, time);
  s.reset();
}

void on_data_received(GtkWidget* widget, GdkDragContext* context, int x, int y, GtkSelectionData* data, guint,
                      guint time, gpointer user) {
  auto& s = *static_cast<DropState*>(user);
  if (!s.requested || gtk_selection_data_get_target(data) != uri_list()) return;
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  s.paths.clear();
  if (char** uris = gtk_selection_data_get_uris(data)) {
    for (char** u = uris; *u; ++u)
      if (auto p = file_url_to_path(*u)) s.paths.push_back(path_text(*p));
    g_strfreev(uris);
  }
  s.x = x;
  s.y = y;
  if (s.dropping) return finish_drop(s, context, time);
  if (!s.inside) {
    s.inside = true;
    emit(s, "enter", true, true);
  }
}

gboolean on_motion(GtkWidget* widget, GdkDragContext* context, int x, int y, guint time, gpointer user) {
  auto& s = *static_cast<DropState*>(user);
  if (!is_file_drag(context)) return FALSE;
  s.leave_pending = false;
  s.x = x;
  s.y = y;
  if (s.inside) emit(s, "over", false, true);
  request_paths(widget, context, time, s);
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

void on_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer user) {
  auto& s = *static_cast<DropState*>(user);
  if (!is_file_drag(context) || !s.requested) return;
  g_signal_stop_emission_by_name(widget, "drag-leave");
  if (s.leave_pending) return;
  s.leave_pending = true;
  g_idle_add(
      [](gpointer p) -> gboolean {
        auto& st = *static_cast<DropState*>(p);
        if (st.leave_pending) {
          const bool announced = st.inside;
          st.reset();
          if (announced) emit(st, "leave", false, false);
        }
        return G_SOURCE_REMOVE;
      },
      &s);
}

gboolean on_drop(GtkWidget* widget, GdkDragContext* context, int x, int y, guint time, gpointer user) {
  auto& s = *static_cast<DropState*>(user);
  if (!is_file_drag(context)) return FALSE;
  s.leave_pending = false;
  s.x = x;
  s.y = y;
  if (s.inside) {
    finish_drop(s, context, time);
  } else {
    // The file list has not arrived yet: the drop is sent when it does.
    s.dropping = true;
    s.requested = false;
    request_paths(widget, context, time, s);
  }
  return TRUE;
}

}  // namespace

void install_file_drops(ShellState& state) {
  auto* drops = new DropState{&state};  // lives as long as the web view
  GtkWidget* view = GTK_WIDGET(state.view);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data_received), drops);
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), drops);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_leave), drops);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), drops);
  g_object_set_data_full(G_OBJECT(view), "solvane-drop-state", drops,
                         [](gpointer p) { delete static_cast<DropState*>(p); });
}

}  // namespace solvane::shell
