// Revealing files: the freedesktop FileManager1 ShowItems call selects them in the file
// manager; without one, the folder of the first item is opened with its default application.
#include <filesystem>

#include "shell/operations.h"

namespace solvane::shell {
namespace {

// Carries the fallback folder URI through the asynchronous D-Bus call; on_show_items deletes it.
struct RevealCall {
  std::string folder_uri;
};

void open_folder(const std::string& uri) {
  GError* error = nullptr;
  // Launch errors are discarded, so a failed fallback is reported nowhere.
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) g_clear_error(&error);
}

void on_show_items(GObject* source, GAsyncResult* result, gpointer data) {
  auto* call = static_cast<RevealCall*>(data);
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  // Any D-Bus error, including no file manager on the bus or the 5000 ms timeout, falls back to
  // opening the folder.
  if (reply) {
    g_variant_unref(reply);
  } else {
    g_clear_error(&error);
    open_folder(call->folder_uri);
  }
  delete call;
}

std::string file_uri(const std::string& path) {
  char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  // Yields an empty string when GLib cannot convert the path, for example a relative one.
  std::string out = uri ? uri : "";
  g_free(uri);
  return out;
}

}  // namespace

void reveal_items(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  auto* call = new RevealCall{file_uri(std::filesystem::path(paths.front()).parent_path().string())};
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) {
    open_folder(call->folder_uri);
    delete call;
    return;
  }
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  for (const auto& p : paths)
    if (auto uri = file_uri(p); !uri.empty()) g_variant_builder_add(&uris, "s", uri.c_str());
  // The empty second argument is the startup id.
  g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, on_show_items, call);
  g_object_unref(bus);
}

}  // namespace solvane::shell
