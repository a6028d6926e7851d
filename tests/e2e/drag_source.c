// Drags files onto a point of the screen as a person would, for the end-to-end journeys.
//
//   e2e_drag_source <target-x> <target-y> <file>...
//
// Shows a small drag source at the screen's bottom-right corner, then moves the real pointer
// (XTest): press on the source, move onto the target, wiggle, leave the target and come back,
// and release there. Exits 0 when the drop was accepted.
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <stdlib.h>

static char** uris;
static int target_x, target_y, source_x, source_y;
static int step;
static int status = 1;

static void on_drag_data_get(GtkWidget* w, GdkDragContext* c, GtkSelectionData* data, guint info, guint time,
                             gpointer user) {
  (void)w, (void)c, (void)info, (void)time, (void)user;
  gtk_selection_data_set_uris(data, uris);
}

static void on_drag_end(GtkWidget* w, GdkDragContext* c, gpointer user) {
  (void)w, (void)user;
  status = gdk_drag_drop_succeeded(c) ? 0 : 2;
}

static void move_to(Display* d, int x, int y) {
  XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
  XFlush(d);
}

// One scripted action every 40 ms.
static gboolean tick(gpointer user) {
  Display* d = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  (void)user;
  const int s = step++;
  if (s == 0) {
    move_to(d, source_x, source_y);
  } else if (s == 1) {
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XFlush(d);
  } else if (s < 22) {  // onto the target
    const double t = (s - 1) / 20.0;
    move_to(d, source_x + (int)((target_x - source_x) * t), source_y + (int)((target_y - source_y) * t));
  } else if (s < 30) {  // wiggle over it
    move_to(d, target_x + (s % 2 ? 6 : -6), target_y + (s % 3));
  } else if (s == 30) {  // off the window and back
    move_to(d, source_x, source_y);
  } else if (s < 40) {
    move_to(d, target_x + (s - 35), target_y);
  } else if (s == 40) {
    move_to(d, target_x, target_y);
  } else if (s == 42) {
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XFlush(d);
  } else if (s > 120) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  } else if (s > 44 && status != 1) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

static gboolean start(gpointer user) {
  (void)user;
  g_timeout_add(40, tick, NULL);
  return G_SOURCE_REMOVE;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc < 4) {
    g_printerr("usage: e2e_drag_source <target-x> <target-y> <file>...\n");
    return 64;
  }
  target_x = atoi(argv[1]);
  target_y = atoi(argv[2]);
  uris = g_new0(char*, argc - 2);
  for (int i = 3; i < argc; ++i) uris[i - 3] = g_filename_to_uri(argv[i], NULL, NULL);

  Display* d = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  const int size = 60;
  source_x = DisplayWidth(d, DefaultScreen(d)) - size / 2 - 4;
  source_y = DisplayHeight(d, DefaultScreen(d)) - size / 2 - 4;

  GtkWidget* window = gtk_window_new(GTK_WINDOW_POPUP);
  gtk_window_set_default_size(GTK_WINDOW(window), size, size);
  gtk_window_move(GTK_WINDOW(window), source_x - size / 2, source_y - size / 2);
  GtkWidget* box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(window), box);
  GtkTargetEntry target = {"text/uri-list", 0, 0};
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
  g_signal_connect(box, "drag-data-get", G_CALLBACK(on_drag_data_get), NULL);
  g_signal_connect(box, "drag-end", G_CALLBACK(on_drag_end), NULL);
  gtk_widget_show_all(window);
  g_timeout_add(500, start, NULL);
  gtk_main();
  return status;
}
