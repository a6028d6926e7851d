// The GTK application: one instance per user (a second launch hands its paths to the first
// and ends), the main window created on the first activation, files opened with the
// application delivered as run events.
#include "shell/builder.h"

#include <algorithm>

#include "platform/temp_files.h"
#include "shell/runtime.h"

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
  // The HTTP inspector server is removed in every case.
  g_unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
  const char* server = g_getenv("WEBKIT_INSPECTOR_SERVER");
  // WebKit reads this variable later, so it must be cleared here before any web context exists.
  if (server && (!automation || !is_loopback_address(server))) g_unsetenv("WEBKIT_INSPECTOR_SERVER");
}

// A file that yields no URI is dropped, so the result can be shorter than count.
std::vector<std::string> file_uris(GFile** files, int count) {
  std::vector<std::string> uris;
  for (int i = 0; i < count; ++i) {
    char* uri = g_file_get_uri(files[i]);
    if (uri) uris.emplace_back(uri);
    g_free(uri);
  }
  return uris;
}

void deliver_opened(Runtime& rt, std::vector<std::string> urls) {
  // Opened events are dropped while run() has not yet set the callback, and also when the list is
  // empty.
  if (urls.empty() || !rt.on_event || !rt.application) return;
  rt.on_event(*rt.application, RunEvent{RunEvent::Kind::Opened, std::move(urls)});
}

void on_activate(GApplication*, gpointer data) { ensure_main_window(*static_cast<Runtime*>(data)); }

void on_open(GApplication*, GFile** files, int count, const char*, gpointer data) {
  auto& rt = *static_cast<Runtime*>(data);
  // The window is created before the event, so the handler always has a page to deliver the files
  // to.
  ensure_main_window(rt);
  deliver_opened(rt, file_uris(files, count));
}

// A local launch shows the window (set-up imports the launch arguments); a remote launch
// hands its arguments, resolved against its own working directory, to the running instance.
int on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer data) {
  auto& rt = *static_cast<Runtime*>(data);
  // A local launch's own arguments are not turned into Opened events here.
  if (!g_application_command_line_get_is_remote(command_line)) {
    ensure_main_window(rt);
    return 0;
  }
  int argc = 0;
  char** argv = g_application_command_line_get_arguments(command_line, &argc);
  std::vector<GFile*> files;
  // Index 0 is the program name and is skipped, as are the automation switch and empty arguments.
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == kAutomationSwitch || argv[i][0] == '\0') continue;
    files.push_back(g_application_command_line_create_file_for_arg(command_line, argv[i]));
  }
  g_strfreev(argv);
  ensure_main_window(rt);
  deliver_opened(rt, file_uris(files.data(), static_cast<int>(files.size())));
  // The GFile objects are released only after their URIs have been copied out.
  for (GFile* f : files) g_object_unref(f);
  return 0;
}

bool session_bus_available() {
  GError* error = nullptr;
  // If the session bus cannot be reached, the error is cleared and the probe reports false.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    g_clear_error(&error);
    return false;
  }
  g_object_unref(bus);
  return true;
}

}  // namespace

// This is a linear search; the list holds only the facilities added through Builder::plugin.
bool Runtime::has(Facility f) const { return std::find(facilities.begin(), facilities.end(), f) != facilities.end(); }

Application::Application(std::unique_ptr<Runtime> runtime) : runtime_(std::move(runtime)) {
  // The Runtime keeps a back pointer so that GLib callbacks, which only receive the Runtime, can
  // pass the Application to on_event.
  runtime_->application = this;
}

Application::~Application() = default;

Shell& Application::core() { return runtime_->core; }

int Application::run(RunEventCallback callback) {
  Runtime& rt = *runtime_;
  // The callback is stored in the Runtime rather than held locally, because the open and
  // command-line handlers deliver through rt.on_event while the loop runs.
  rt.on_event = std::move(callback);
  std::vector<char*> argv;
  // argv points into the strings in rt.args, which outlive g_application_run. The null entry
  // terminates the list.
  for (auto& a : rt.args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int status = g_application_run(G_APPLICATION(rt.gtk_app), static_cast<int>(rt.args.size()), argv.data());
  // Exit is sent once, after the loop returns and before the status is passed back.
  if (rt.on_event) rt.on_event(*this, RunEvent{RunEvent::Kind::Exit, {}});
  return status;
}

Builder Builder::default_builder(std::vector<std::string> args) {
  Builder b;
  b.args_ = std::move(args);
  return b;
}

Builder& Builder::plugin(Facility facility) {
  facilities_.push_back(facility);
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

Builder& Builder::invoke_handler(CommandHandler handler) {
  handler_ = std::move(handler);
  return *this;
}

std::expected<std::unique_ptr<Application>, std::string> Builder::build(Context ctx) {
  auto rt = std::make_unique<Runtime>();
  // The switch is found before GTK starts, because limit_inspector must edit the environment
  // first.
  rt->automation = std::find(args_.begin(), args_.end(), kAutomationSwitch) != args_.end();
  limit_inspector(rt->automation);

  int argc = 0;
  char** argv = nullptr;
  // GTK gets an empty argument list, so it neither parses nor removes the process arguments; those
  // go to g_application_run instead.
  if (!gtk_init_check(&argc, &argv)) return std::unexpected("failed to initialize GTK: cannot open the display");

  rt->ctx = std::move(ctx);
  rt->args = args_;
  rt->facilities = facilities_;
  rt->setup = std::move(setup_);
  rt->handler = std::move(handler_);
  // This token is written into the bridge script, and every page message must carry it.
  rt->token = uuid_v4();

  const std::string identifier = rt->ctx.product.identifier;
  // The identifier serves as the GApplication id, the program name and the data folder name, so an
  // invalid one stops the build.
  if (!g_application_id_is_valid(identifier.c_str())) return std::unexpected("invalid application identifier: " + identifier);
  g_set_prgname(identifier.c_str());
  g_set_application_name(rt->ctx.product.name.c_str());

  rt->core.args = args_;
  rt->core.app_data_dir = [identifier]() -> std::optional<std::filesystem::path> {
    const char* base = g_get_user_data_dir();
    // For example, a base of "/home/u/.local/share" gives "/home/u/.local/share/<identifier>". An
    // empty base gives no directory.
    if (!base || !*base) return std::nullopt;
    return std::filesystem::path(base) / identifier;
  };
  rt->core.emit = make_emitter(*rt);

  GApplicationFlags flags = static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_OPEN | G_APPLICATION_HANDLES_COMMAND_LINE);
  // Without a session bus there is no single instance: this one runs alone.
  if (!session_bus_available()) flags = static_cast<GApplicationFlags>(flags | G_APPLICATION_NON_UNIQUE);
  rt->gtk_app = gtk_application_new(identifier.c_str(), flags);
  g_signal_connect(rt->gtk_app, "activate", G_CALLBACK(on_activate), rt.get());
  g_signal_connect(rt->gtk_app, "open", G_CALLBACK(on_open), rt.get());
  g_signal_connect(rt->gtk_app, "command-line", G_CALLBACK(on_command_line), rt.get());

  // The page keeps nothing in web storage (its settings live in the library), so WebKit writes
  // nothing of its own into the data directory.
  WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new_ephemeral();
  rt->web_context = webkit_web_context_new_with_website_data_manager(data_manager);
  // The web context holds its own reference to the data manager, so this local one is released.
  g_object_unref(data_manager);
  register_page_scheme(*rt, rt->web_context);
  register_asset_scheme(*rt, rt->web_context);
  if (rt->automation) enable_automation(*rt);

  const Icon& icon = rt->ctx.window_icon;
  if (!icon.rgba.empty()) {
    // The pixbuf wraps icon.rgba without copying it, with 8 bits per channel plus alpha and a row
    // stride of width * 4 (128 for a 32-pixel icon). The bytes live in the heap-allocated Runtime
    // that the Application keeps.
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                                 icon.height, icon.width * 4, nullptr, nullptr);
    gtk_window_set_default_icon(pixbuf);
    g_object_unref(pixbuf);
  }
  return std::make_unique<Application>(std::move(rt));
}

}  // namespace solvane::shell
