// Files dragged from the desktop onto the web view reach the page as "file-drag" events
// ({type: "enter" | "over" | "drop" | "leave", paths, position}) with the position in device
// pixels. The drop itself is taken from WebKit, so a dropped file never replaces the page.
#include "app/run_events.h"
#include "json/json_writer.h"
#include "platform/utf8.h"
#include "shell/runtime.h"

namespace solvane::shell {
namespace {

constexpr const char* kEvent = "file-drag";

struct DropState {
  Runtime* rt = nullptr;
  bool inside = false;        // an enter was sent and no leave or drop since
  bool dropping = false;      // drag-drop received; its data is on the way
  bool leave_pending = false; // GTK sends drag-leave right before drag-drop: wait and see
  std::vector<std::string> paths;
  int x = 0, y = 0;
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
    const int scale = s.rt->view ? gtk_widget_get_scale_factor(GTK_WIDGET(s.rt->view)) : 1;
    w.key("position").begin_object().key("x").value(s.x * scale).key("y").value(s.y * scale).end_object();
  }
  w.end_object();
  return w.str();
}

void emit(DropState& s, const char* type, bool with_paths, bool with_position) {
  deliver_event(*s.rt, kEvent, payload(type, s, with_paths, with_position));
}

bool offers_uri_list(GdkDragContext* context) {
  for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next) {
    char* name = gdk_atom_name(GDK_POINTER_TO_ATOM(t->data));
    const bool match = g_strcmp0(name, "text/uri-list") == 0;
    g_free(name);
    if (match) return true;
  }
  return false;
}

void on_data_received(GtkWidget*, GdkDragContext* context, int x, int y, GtkSelectionData* data, guint, guint time,
                      gpointer user) {
  auto& s = *static_cast<DropState*>(user);
  char** uris = gtk_selection_data_get_uris(data);
  if (!uris) return;
  s.paths.clear();
  for (char** u = uris; *u; ++u)
    if (auto p = file_url_to_path(*u)) s.paths.push_back(path_text(*p));
  g_strfreev(uris);
  s.x = x;
  s.y = y;
  if (s.dropping) {
    // The data arrived only with the drop.
    emit(s, "drop", true, true);
    s.dropping = false;
    s.inside = false;
    gtk_drag_finish(context, TRUE, FALSE, time);
    g_signal_stop_emission_by_name(s.rt->view, "drag-data-received");
    return;
  }
  if (!s.inside && !s.paths.empty()) {
    s.inside = true;
    emit(s, "enter", true, true);
  }
}

gboolean on_motion(GtkWidget* widget, GdkDragContext* context, int x, int y, guint time, gpointer user) {
  auto& s = *static_cast<DropState*>(user);
  if (!offers_uri_list(context)) return FALSE;
  s.x = x;
  s.y = y;
  if (s.inside) {
    emit(s, "over", false, true);
  } else {
    gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
  }
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

void on_leave(GtkWidget*, GdkDragContext*, guint, gpointer user) {
  auto& s = *static_cast<DropState*>(user);
  if (!s.inside || s.leave_pending) return;
  s.leave_pending = true;
  g_idle_add(
      [](gpointer p) -> gboolean {
        auto& st = *static_cast<DropState*>(p);
        if (st.leave_pending) {
          st.leave_pending = false;
          st.inside = false;
          st.paths.clear();
          emit(st, "leave", false, false);
        }
        return G_SOURCE_REMOVE;
      },
      &s);
}

gboolean on_drop(GtkWidget* widget, GdkDragContext* context, int x, int y, guint time, gpointer user) {
  auto& s = *static_cast<DropState*>(user);
  if (!offers_uri_list(context)) return FALSE;
  s.leave_pending = false;
  s.x = x;
  s.y = y;
  if (s.inside) {
    emit(s, "drop", true, true);
    s.inside = false;
    s.paths.clear();
    gtk_drag_finish(context, TRUE, FALSE, time);
  } else {
    s.dropping = true;
    gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
  }
  return TRUE;
}

}  // namespace

void install_file_drops(Runtime& rt) {
  auto* state = new DropState{&rt};  // lives as long as the web view
  GtkWidget* view = GTK_WIDGET(rt.view);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data_received), state);
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), state);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_leave), state);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), state);
  g_object_set_data_full(G_OBJECT(view), "solvane-drop-state", state,
                         [](gpointer p) { delete static_cast<DropState*>(p); });
}

}  // namespace solvane::shell
