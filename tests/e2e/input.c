// Acts on the screen as a person would, with the real pointer and keyboard (XTest), for the
// end-to-end journeys:
//
//   e2e_input drag-files <x> <y> <file>...   drag files from another application onto x,y:
//                                            over it, off the window and back, then drop
//   e2e_input drag <x1> <y1> <x2> <y2>       press at x1,y1, move to x2,y2, release
//   e2e_input keys <key>...                  type each argument; "<Name>" is a key by its
//                                            X name ("<Escape>", "<Return>"), "<ctrl-l>" adds Ctrl
//   e2e_input click <x> <y> [mod]...         click at x,y; mods: ctrl, shift (held), right
//                                            (the secondary button), double (two clicks)
//   e2e_input pointer <step>...              the primary button step by step: "move:<x>,<y>",
//                                            "down", "up", "wait:<ms>"; a button left down
//                                            stays down for the next call
//   e2e_input wheel ... | hold ...           see the studio's gestures below
//
// Each starts after a short pause (so a dialog the test just opened is on screen) and exits 0
// when done (drag-files: when the drop was accepted).
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static Display* dpy;
static char** uris;
static int x1, y1, x2, y2;  // drag-files: x1,y1 is the drag source
static int step;
static int status = 1;
static char** key_args;
static int key_count;
static Bool click_ctrl, click_shift, click_double;
static unsigned click_button = 1;

static void move_to(int x, int y) {
  XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
  XFlush(dpy);
}

static void button(Bool down) {
  XTestFakeButtonEvent(dpy, 1, down, CurrentTime);
  XFlush(dpy);
}

static void modifier(KeySym sym, Bool down) {
  XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, sym), down, CurrentTime);
  XFlush(dpy);
}

static void key(KeySym sym, Bool ctrl) {
  KeyCode code = XKeysymToKeycode(dpy, sym);
  if (!code) return;
  const Bool shift = XkbKeycodeToKeysym(dpy, code, 0, 0) != sym;
  KeyCode shift_code = XKeysymToKeycode(dpy, XK_Shift_L), ctrl_code = XKeysymToKeycode(dpy, XK_Control_L);
  if (ctrl) XTestFakeKeyEvent(dpy, ctrl_code, True, CurrentTime);
  if (shift) XTestFakeKeyEvent(dpy, shift_code, True, CurrentTime);
  XTestFakeKeyEvent(dpy, code, True, CurrentTime);
  XTestFakeKeyEvent(dpy, code, False, CurrentTime);
  if (shift) XTestFakeKeyEvent(dpy, shift_code, False, CurrentTime);
  if (ctrl) XTestFakeKeyEvent(dpy, ctrl_code, False, CurrentTime);
  XFlush(dpy);
}

static void on_drag_data_get(GtkWidget* w, GdkDragContext* c, GtkSelectionData* data, guint info, guint time,
                             gpointer user) {
  (void)w, (void)c, (void)info, (void)time, (void)user;
  gtk_selection_data_set_uris(data, uris);
}

static void on_drag_end(GtkWidget* w, GdkDragContext* c, gpointer user) {
  (void)w, (void)user;
  status = gdk_drag_drop_succeeded(c) ? 0 : 2;
}

static gboolean quit(void) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

// drag-files: one action every 40 ms.
static gboolean drag_files_tick(gpointer user) {
  (void)user;
  const int s = step++;
  if (s == 0) {
    move_to(x1, y1);
  } else if (s == 1) {
    button(True);
  } else if (s < 22) {  // onto the target
    const double t = (s - 1) / 20.0;
    move_to(x1 + (int)((x2 - x1) * t), y1 + (int)((y2 - y1) * t));
  } else if (s < 30) {  // wiggle over it
    move_to(x2 + (s % 2 ? 6 : -6), y2 + (s % 3));
  } else if (s == 30) {  // off the window and back
    move_to(x1, y1);
  } else if (s < 40) {
    move_to(x2 + (s - 35), y2);
  } else if (s == 40) {
    move_to(x2, y2);
  } else if (s == 42) {
    button(False);
  } else if (s > 120 || (s > 44 && status != 1)) {
    return quit();
  }
  return G_SOURCE_CONTINUE;
}

// drag: press, move in steps, release; one action every 30 ms.
static gboolean drag_tick(gpointer user) {
  (void)user;
  const int s = step++;
  if (s == 0) {
    move_to(x1, y1);
  } else if (s == 1) {
    button(True);
  } else if (s < 22) {
    const double t = (s - 1) / 20.0;
    move_to(x1 + (int)((x2 - x1) * t), y1 + (int)((y2 - y1) * t));
  } else if (s == 24) {
    button(False);
  } else if (s > 30) {
    status = 0;
    return quit();
  }
  return G_SOURCE_CONTINUE;
}

// click: move, hold the modifiers, click (twice for double), release; one action every 40 ms.
static gboolean click_tick(gpointer user) {
  (void)user;
  const int s = step++;
  if (s == 0) {
    move_to(x1, y1);
  } else if (s == 1) {
    if (click_ctrl) modifier(XK_Control_L, True);
    if (click_shift) modifier(XK_Shift_L, True);
  } else if (s == 2 || (s == 4 && click_double)) {
    XTestFakeButtonEvent(dpy, click_button, True, CurrentTime);
    XTestFakeButtonEvent(dpy, click_button, False, CurrentTime);
    XFlush(dpy);
  } else if (s == 6) {
    if (click_ctrl) modifier(XK_Control_L, False);
    if (click_shift) modifier(XK_Shift_L, False);
  } else if (s > 8) {
    status = 0;
    return quit();
  }
  return G_SOURCE_CONTINUE;
}

// keys: one argument every 300 ms, so each has been taken in before the next.
static gboolean keys_tick(gpointer user) {
  (void)user;
  if (step >= key_count) {
    status = 0;
    return quit();
  }
  const char* arg = key_args[step++];
  const size_t n = strlen(arg);
  if (n > 2 && arg[0] == '<' && arg[n - 1] == '>') {
    char name[64];
    const gboolean ctrl = strncmp(arg + 1, "ctrl-", 5) == 0;
    g_strlcpy(name, arg + 1 + (ctrl ? 5 : 0), MIN(sizeof name, n - 1 - (ctrl ? 5 : 0)));
    key(XStringToKeysym(name), ctrl);
  } else {
    for (const char* c = arg; *c; ++c) key((KeySym)(unsigned char)*c, False);
  }
  return G_SOURCE_CONTINUE;
}

// ---- pointer: press, move and release as separate steps ----
// One step every 40 ms (a wait step holds the sequence for its time), so the page sees each
// position as its own pointer move.
static char** pointer_steps;
static int pointer_count;
static gint64 pointer_resume;

static gboolean pointer_tick(gpointer user) {
  (void)user;
  if (g_get_monotonic_time() < pointer_resume) return G_SOURCE_CONTINUE;
  if (step >= pointer_count) {
    status = 0;
    return quit();
  }
  const char* arg = pointer_steps[step++];
  int x, y, ms;
  if (sscanf(arg, "move:%d,%d", &x, &y) == 2) {
    move_to(x, y);
  } else if (strcmp(arg, "down") == 0 || strcmp(arg, "up") == 0) {
    button(arg[0] == 'd');
  } else if (sscanf(arg, "wait:%d", &ms) == 1) {
    pointer_resume = g_get_monotonic_time() + (gint64)ms * 1000;
  } else {
    g_printerr("e2e_input pointer: unknown step %s\n", arg);
    status = 64;
    return quit();
  }
  return G_SOURCE_CONTINUE;
}
// ---- end of pointer ----

// ---- The studio's gestures: wheel notches and a held key --------------------------------------
//   e2e_input wheel <x> <y> <up|down> [count]   turn the wheel at x,y, one notch every 80 ms
//   e2e_input hold <key> <ms>                   press the key (its X name: "backslash"), hold it
//                                               for ms milliseconds (the server repeats it), release
static unsigned wheel_button;
static int wheel_count = 1;
static KeySym hold_sym;
static int hold_ms;

static gboolean wheel_tick(gpointer user) {
  (void)user;
  const int s = step++;
  if (s == 0) {
    move_to(x1, y1);
  } else if (s <= wheel_count) {
    XTestFakeButtonEvent(dpy, wheel_button, True, CurrentTime);
    XTestFakeButtonEvent(dpy, wheel_button, False, CurrentTime);
    XFlush(dpy);
  } else {
    status = 0;
    return quit();
  }
  return G_SOURCE_CONTINUE;
}

static gboolean hold_release(gpointer user) {
  (void)user;
  XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, hold_sym), False, CurrentTime);
  XFlush(dpy);
  status = 0;
  return quit();
}

static gboolean hold_tick(gpointer user) {
  (void)user;
  XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, hold_sym), True, CurrentTime);
  XFlush(dpy);
  g_timeout_add(hold_ms, hold_release, NULL);
  return G_SOURCE_REMOVE;
}

// Reads the arguments of wheel and hold; returns the tick to run, or NULL.
static GSourceFunc studio_gesture(int argc, char** argv) {
  if (strcmp(argv[1], "wheel") == 0 && (argc == 5 || argc == 6)) {
    x1 = atoi(argv[2]);
    y1 = atoi(argv[3]);
    wheel_button = strcmp(argv[4], "up") == 0 ? 4 : 5;
    if (argc == 6) wheel_count = atoi(argv[5]);
    return wheel_tick;
  }
  if (strcmp(argv[1], "hold") == 0 && argc == 4) {
    hold_sym = XStringToKeysym(argv[2]);
    hold_ms = atoi(argv[3]);
    if (hold_sym == NoSymbol || !XKeysymToKeycode(dpy, hold_sym)) return NULL;
    return hold_tick;
  }
  return NULL;
}
// ---- end of the studio's gestures ---------------------------------------------------------------

static gboolean start(gpointer tick) {
  if (tick == (gpointer)hold_tick) return hold_tick(NULL);
  g_timeout_add(tick == (gpointer)keys_tick ? 300 : tick == (gpointer)wheel_tick ? 80 : 40, (GSourceFunc)tick, NULL);
  return G_SOURCE_REMOVE;
}

static int usage(void) {
  g_printerr(
      "usage: e2e_input drag-files <x> <y> <file>... | drag <x1> <y1> <x2> <y2> | keys <key>... | click <x> <y> [mod]... |\n"
      "       pointer <step>... | wheel <x> <y> <up|down> [count] | hold <key> <ms>\n");
  return 64;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc < 2) return usage();
  dpy = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  GSourceFunc tick;
  if (strcmp(argv[1], "drag-files") == 0 && argc >= 5) {
    x2 = atoi(argv[2]);
    y2 = atoi(argv[3]);
    uris = g_new0(char*, argc - 3);
    for (int i = 4; i < argc; ++i) uris[i - 4] = g_filename_to_uri(argv[i], NULL, NULL);
    // The drag source: a small window at the screen's bottom-right corner.
    const int size = 60;
    x1 = DisplayWidth(dpy, DefaultScreen(dpy)) - size / 2 - 4;
    y1 = DisplayHeight(dpy, DefaultScreen(dpy)) - size / 2 - 4;
    GtkWidget* window = gtk_window_new(GTK_WINDOW_POPUP);
    gtk_window_set_default_size(GTK_WINDOW(window), size, size);
    gtk_window_move(GTK_WINDOW(window), x1 - size / 2, y1 - size / 2);
    GtkWidget* box = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(window), box);
    GtkTargetEntry target = {"text/uri-list", 0, 0};
    gtk_drag_source_set(box, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
    g_signal_connect(box, "drag-data-get", G_CALLBACK(on_drag_data_get), NULL);
    g_signal_connect(box, "drag-end", G_CALLBACK(on_drag_end), NULL);
    gtk_widget_show_all(window);
    tick = drag_files_tick;
  } else if (strcmp(argv[1], "drag") == 0 && argc == 6) {
    x1 = atoi(argv[2]);
    y1 = atoi(argv[3]);
    x2 = atoi(argv[4]);
    y2 = atoi(argv[5]);
    tick = drag_tick;
  } else if (strcmp(argv[1], "click") == 0 && argc >= 4) {
    x1 = atoi(argv[2]);
    y1 = atoi(argv[3]);
    for (int i = 4; i < argc; ++i) {
      click_ctrl |= strcmp(argv[i], "ctrl") == 0;
      click_shift |= strcmp(argv[i], "shift") == 0;
      click_double |= strcmp(argv[i], "double") == 0;
      if (strcmp(argv[i], "right") == 0) click_button = 3;
    }
    tick = click_tick;
  } else if (strcmp(argv[1], "keys") == 0 && argc >= 3) {
    key_args = argv + 2;
    key_count = argc - 2;
    tick = keys_tick;
  } else if (strcmp(argv[1], "pointer") == 0 && argc >= 3) {
    pointer_steps = argv + 2;
    pointer_count = argc - 2;
    tick = pointer_tick;
  } else if (!(tick = studio_gesture(argc, argv))) {
    return usage();
  }
  g_timeout_add(600, start, tick);
  gtk_main();
  return status;
}
