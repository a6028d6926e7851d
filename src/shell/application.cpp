// The GTK application: one instance per user (a second launch hands its paths to the first
// and ends), the window created on the first activation, files opened with the application
// handed to the program's hook.
#include "shell/application.h"

#include <algorithm>

#include "platform/temp_files.h"
#include "shell/shell_state.h"

namespace solvane::shell {
namespace {

constexpr std::string_view kAutomationSwitch = "--automation";

bool is_loopback_address(std::string_view address) {
  // host:port with host 127.x.x.x, localhost or [::1]
  const size_t colon = address.rfind(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view host = address.substr(0, colon);
  return host.starts_with("127.") || host == "localhost" || host == "[::1]";
}

// The inspector listens only for automation, and only where WebKitWebDriver asked (loopback).
void limit_inspector(bool automation) {
  g_unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
  const char* server = g_getenv("WEBKIT_INSPECTOR_SERVER");
  if (server && (!automation || !is_loopback_address(server))) g_unsetenv("WEBKIT_INSPECTOR_SERVER");
}

std::vector<std::string> file_uris(GFile** files, int count) {
  std::vector<std::string> uris;
  for (int i = 0; i < count; ++i) {
    char* uri = g_file_get_uri(files[i]);
    if (uri) uris.emplace_back(uri);
    g_free(uri);
  }
  return uris;
}

void deliver_opened(ShellState& state, const std::vector<std::string>& urls) {
  if (!urls.empty() && state.hooks.opened) state.hooks.opened(state.core, urls);
}

void on_activate(GApplication*, gpointer data) { ensure_main_window(*static_cast<ShellState*>(data)); }

void on_open(GApplication*, GFile** files, int count, const char*, gpointer data) {
  auto& state = *static_cast<ShellState*>(data);
  ensure_main_window(state);
  deliver_opened(state, file_uris(files, count));
}

// A local launch shows the window (set-up imports the launch arguments); a remote launch
// hands its arguments, resolved against its own working directory, to the running instance.
int on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer data) {
  auto& state = *static_cast<ShellState*>(data);
  if (!g_application_command_line_get_is_remote(command_line)) {
    ensure_main_window(state);
    return 0;
  }
  int argc = 0;
  char** argv = g_application_command_line_get_arguments(command_line, &argc);
  std::vector<GFile*> files;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == kAutomationSwitch || argv[i][0] == '\0') continue;
    files.push_back(g_application_command_line_create_file_for_arg(command_line, argv[i]));
  }
  g_strfreev(argv);
  ensure_main_window(state);
  deliver_opened(state, file_uris(files.data(), static_cast<int>(files.size())));
  for (GFile* f : files) g_object_unref(f);
  return 0;
}

bool session_bus_available() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    g_clear_error(&error);
    return false;
  }
  g_object_unref(bus);
  return true;
}

void set_default_icon(const Icon& icon) {
  if (icon.rgba.empty()) return;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height,
                                               icon.width * 4, nullptr, nullptr);
  gtk_window_set_default_icon(pixbuf);
  g_object_unref(pixbuf);
}

// The GTK application, its web context with the page and asset schemes, and the core's view of
// the shell. Fails with a text when the display cannot be opened or the identifier is invalid.
std::expected<void, std::string> build(ShellState& state) {
  const std::vector<std::string>& args = state.core.args;
  state.automation = std::find(args.begin(), args.end(), kAutomationSwitch) != args.end();
  limit_inspector(state.automation);

  int argc = 0;
  char** argv = nullptr;
  if (!gtk_init_check(&argc, &argv)) return std::unexpected("failed to initialize GTK: cannot open the display");

  state.token = uuid_v4();
  const std::string identifier = state.ctx.product.identifier;
  if (!g_application_id_is_valid(identifier.c_str()))
    return std::unexpected("invalid application identifier: " + identifier);
  g_set_prgname(identifier.c_str());
  g_set_application_name(state.ctx.product.name.c_str());

  state.core.app_data_dir = [identifier]() -> std::optional<std::filesystem::path> {
    const char* base = g_get_user_data_dir();
    if (!base || !*base) return std::nullopt;
    return std::filesystem::path(base) / identifier;
  };
  state.core.emit = make_emitter(state);

  GApplicationFlags flags = static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_OPEN |
                                                           G_APPLICATION_HANDLES_COMMAND_LINE);
  // Without a session bus there is no single instance: this one runs alone.
  if (!session_bus_available()) flags = static_cast<GApplicationFlags>(flags | G_APPLICATION_NON_UNIQUE);
  state.gtk_app = gtk_application_new(identifier.c_str(), flags);
  g_signal_connect(state.gtk_app, "activate", G_CALLBACK(on_activate), &state);
  g_signal_connect(state.gtk_app, "open", G_CALLBACK(on_open), &state);
  g_signal_connect(state.gtk_app, "command-line", G_CALLBACK(on_command_line), &state);

  // The page keeps nothing in web storage (its settings live in the library), so WebKit writes
  // nothing of its own into the data directory.
  WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new_ephemeral();
  state.web_context = webkit_web_context_new_with_website_data_manager(data_manager);
  g_object_unref(data_manager);
  register_page_scheme(state, state.web_context);
  register_asset_scheme(state, state.web_context);
  if (state.automation) enable_automation(state);

  set_default_icon(state.ctx.window_icon);
  return {};
}

}  // namespace

std::expected<int, std::string> run_application(std::vector<std::string> args, Context ctx, Hooks hooks) {
  // Lives until the process ends: nothing is torn down at exit, since the threads set-up
  // started still hold what it made.
  auto* state = new ShellState{.ctx = std::move(ctx), .hooks = std::move(hooks)};
  state->core.args = std::move(args);
  if (auto built = build(*state); !built) return std::unexpected(built.error());

  std::vector<char*> argv;
  for (auto& a : state->core.args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int status = g_application_run(G_APPLICATION(state->gtk_app), static_cast<int>(state->core.args.size()),
                                       argv.data());
  if (state->hooks.exit) state->hooks.exit(state->core);
  return status;
}

}  // namespace solvane::shell
