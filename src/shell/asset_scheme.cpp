// The asset protocol asset://localhost/<percent-encoded path>: serves only regular files whose
// canonical path lies inside the scope's folders (the cache folder of the data directory).
#include <fcntl.h>
#include <gio/gunixinputstream.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/regular_file.h"
#include "shell/asset_scope.h"
#include "shell/shell_state.h"

namespace solvane::shell {
namespace {

void refuse(WebKitURISchemeRequest* request, AssetRefusal why) {
  const bool missing = why == AssetRefusal::NotFound;
  const char* text = missing ? "Not Found" : "Forbidden";
  GInputStream* stream = g_memory_input_stream_new_from_data(text, static_cast<gssize>(std::strlen(text)), nullptr);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(std::strlen(text)));
  webkit_uri_scheme_response_set_status(response, missing ? 404 : 403, nullptr);
  webkit_uri_scheme_response_set_content_type(response, "text/plain; charset=utf-8");
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

const char* content_type(const std::filesystem::path& p) {
  std::string ext = p.extension().string();
  for (auto& c : ext) c = static_cast<char>(g_ascii_tolower(c));
  if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
  if (ext == ".png") return "image/png";
  if (ext == ".webp") return "image/webp";
  if (ext == ".gif") return "image/gif";
  if (ext == ".tif" || ext == ".tiff") return "image/tiff";
  return "application/octet-stream";
}

// Files up to this size are read whole on a worker and served from memory. WebKit pulls a
// streamed body in 8 KiB reads, each a hop between threads, which moves a preview of a few MB at
// some 30 MB/s; from memory it takes a few milliseconds. Larger files (none of the cache's own)
// are streamed as before.
constexpr goffset kWholeReadLimit = 64 << 20;

// What the worker hands back: the whole file, or an open stream for a large one, and its size.
struct AssetBody {
  GBytes* bytes = nullptr;
  GInputStream* stream = nullptr;
  gint64 size = -1;
  ~AssetBody() {
    if (bytes) g_bytes_unref(bytes);
    if (stream) g_object_unref(stream);
  }
};

// The request being served and the file it resolved to (read by the worker, then by the
// completion on the main thread).
struct AssetJob {
  WebKitURISchemeRequest* request;
  std::string path;
  explicit AssetJob(WebKitURISchemeRequest* r, std::string p)
      : request(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(r))), path(std::move(p)) {}
  ~AssetJob() { g_object_unref(request); }
};

void delete_body(gpointer body) { delete static_cast<AssetBody*>(body); }

// On a worker: opens the file (without blocking, regular files only) and reads it whole, up to
// the size it had when opened, when that size allows. A file that cannot be opened or read
// yields no body (the request is answered "Not Found", as a vanished file is).
void read_asset(GTask* task, gpointer, gpointer data, GCancellable*) {
  const auto& job = *static_cast<AssetJob*>(data);
  const auto file = open_regular_file(job.path);
  if (!file) return g_task_return_pointer(task, nullptr, nullptr);
  auto body = std::make_unique<AssetBody>();
  body->size = static_cast<gint64>(file->size());
  if (file->size() > static_cast<std::uint64_t>(kWholeReadLimit)) {
    // Streamed from the file opened and checked above, not from its name opened again.
    const int fd = ::fcntl(file->fd(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return g_task_return_pointer(task, nullptr, nullptr);
    body->stream = g_unix_input_stream_new(fd, TRUE);
    return g_task_return_pointer(task, body.release(), delete_body);
  }
  auto bytes = file->read_all();
  if (!bytes) return g_task_return_pointer(task, nullptr, nullptr);
  auto* owned = new std::vector<std::uint8_t>(std::move(*bytes));
  body->size = static_cast<gint64>(owned->size());
  body->bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, owned);
  g_task_return_pointer(task, body.release(), delete_body);
}

// Back on the main thread: answers the request with the body the worker read.
void finish_asset(GObject*, GAsyncResult* result, gpointer) {
  GTask* task = G_TASK(result);
  const auto& job = *static_cast<AssetJob*>(g_task_get_task_data(task));
  std::unique_ptr<AssetBody> body(static_cast<AssetBody*>(g_task_propagate_pointer(task, nullptr)));
  if (!body) return refuse(job.request, AssetRefusal::NotFound);
  GInputStream* stream = body->bytes ? g_memory_input_stream_new_from_bytes(body->bytes)
                                     : G_INPUT_STREAM(g_object_ref(body->stream));
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, body->size);
  webkit_uri_scheme_response_set_content_type(response, content_type(job.path));
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "app://localhost");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(job.request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void on_asset_request(WebKitURISchemeRequest* request, gpointer data) {
  auto& state = *static_cast<ShellState*>(data);
  std::string path;
  GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED, nullptr);
  if (uri && g_strcmp0(g_uri_get_host(uri), "localhost") == 0) {
    std::string_view encoded = g_uri_get_path(uri);
    if (encoded.starts_with('/')) encoded.remove_prefix(1);
    char* decoded = g_uri_unescape_segment(encoded.data(), encoded.data() + encoded.size(), nullptr);
    if (decoded) path = decoded;
    g_free(decoded);
    if (!path.empty() && path[0] != '/') path.insert(path.begin(), '/');
  }
  if (uri) g_uri_unref(uri);

  const auto data_dir = state.core.app_data_dir ? state.core.app_data_dir() : std::nullopt;
  if (path.empty() || !data_dir) return refuse(request, AssetRefusal::Forbidden);
  const auto file = resolve_asset(path, asset_scope_roots(state.ctx.asset_scope, *data_dir));
  if (!file) return refuse(request, file.error());

  // The file is read on a worker; the request is finished on this (the main) thread.
  GTask* task = g_task_new(nullptr, nullptr, finish_asset, nullptr);
  g_task_set_task_data(task, new AssetJob(request, file->string()),
                       [](gpointer j) { delete static_cast<AssetJob*>(j); });
  g_task_run_in_thread(task, read_asset);
  g_object_unref(task);
}

}  // namespace

void register_asset_scheme(ShellState& state, WebKitWebContext* context) {
  if (!state.ctx.asset_protocol) return;
  register_scheme(state, context, "asset", on_asset_request);
}

}  // namespace solvane::shell
