// The ipc: scheme: large texts (JSON replies, event payloads) handed to the page as response
// bodies it fetches once. WebKit reads a body in small pieces between other work, so a large
// text never holds the main loop the way turning it into one script value or script would
// (tens of MB take seconds there). A text is cut into a few parts at character boundaries,
// ipc://localhost/text/<id>/<part>, which the page fetches side by side: each body moves one
// small piece per turn of the main loop, so parts in parallel move several.
#include <algorithm>

#include "platform/temp_files.h"
#include "shell/runtime.h"

namespace solvane::shell {
namespace {

constexpr std::string_view kTextPath = "/text/";
constexpr size_t kParts = 8;
constexpr size_t kMinPart = 1 << 20;

void refuse(WebKitURISchemeRequest* request) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not found");
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void on_ipc_request(WebKitURISchemeRequest* request, gpointer data) {
  auto& rt = *static_cast<Runtime*>(data);
  const std::string_view path = webkit_uri_scheme_request_get_path(request);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (!g_str_has_prefix(uri, "ipc://localhost/") || !path.starts_with(kTextPath)) return refuse(request);
  auto it = rt.texts.find(std::string(path.substr(kTextPath.size())));
  if (it == rt.texts.end()) return refuse(request);
  GBytes* bytes = it->second;
  rt.texts.erase(it);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_content_type(response, "text/plain; charset=utf-8");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "app://localhost");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

void Runtime::clear_texts() {
  for (auto& [id, bytes] : texts) g_bytes_unref(bytes);
  texts.clear();
}

std::string hand_over_text(Runtime& rt, std::string text) {
  const std::string id = uuid_v4();
  auto* owned = new std::string(std::move(text));
  GBytes* whole = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                             [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  const size_t size = owned->size();
  const size_t part = std::max(kMinPart, (size + kParts - 1) / kParts);
  size_t parts = 0;
  for (size_t at = 0; at < size || parts == 0; ++parts) {
    size_t end = std::min(size, at + part);
    // Never between the bytes of one character: each part is text of its own.
    while (end < size && (static_cast<unsigned char>((*owned)[end]) & 0xC0) == 0x80) ++end;
    rt.texts.emplace(id + '/' + std::to_string(parts), g_bytes_new_from_bytes(whole, at, end - at));
    at = end;
  }
  g_bytes_unref(whole);
  return id + '/' + std::to_string(parts);
}

void register_ipc_scheme(Runtime& rt, WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, "ipc", on_ipc_request, &rt, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "ipc");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "ipc");
}

}  // namespace solvane::shell
