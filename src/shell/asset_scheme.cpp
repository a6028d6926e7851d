// The asset protocol asset://localhost/<percent-encoded path>: serves only regular files whose
// canonical path lies inside the scope's folders (the cache folder of the data directory).
#include <cstring>

#include "shell/asset_scope.h"
#include "shell/runtime.h"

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

void on_asset_request(WebKitURISchemeRequest* request, gpointer data) {
  auto& rt = *static_cast<Runtime*>(data);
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

  const auto data_dir = rt.core.app_data_dir ? rt.core.app_data_dir() : std::nullopt;
  if (path.empty() || !data_dir) return refuse(request, AssetRefusal::Forbidden);
  const auto file = resolve_asset(path, asset_scope_roots(rt.ctx.asset_scope, *data_dir));
  if (!file) return refuse(request, file.error());

  GFile* gfile = g_file_new_for_path(file->c_str());
  GError* error = nullptr;
  GFileInputStream* stream = g_file_read(gfile, nullptr, &error);
  g_object_unref(gfile);
  if (!stream) {
    g_clear_error(&error);
    return refuse(request, AssetRefusal::NotFound);
  }
  gint64 size = -1;
  if (GFileInfo* info = g_file_input_stream_query_info(stream, G_FILE_ATTRIBUTE_STANDARD_SIZE, nullptr, nullptr)) {
    size = g_file_info_get_size(info);
    g_object_unref(info);
  }
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(G_INPUT_STREAM(stream), size);
  webkit_uri_scheme_response_set_content_type(response, content_type(*file));
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "app://localhost");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

}  // namespace

void register_asset_scheme(Runtime& rt, WebKitWebContext* context) {
  if (!rt.ctx.asset_protocol) return;
  register_scheme(rt, context, "asset", on_asset_request);
}

}  // namespace solvane::shell
