// The page origin app://localhost: serves the embedded interface files, each response with the
// Content-Security-Policy header; unknown paths get 404.
#include <cstring>

#include "shell/csp.h"
#include "shell/shell_state.h"

namespace solvane::shell {
namespace {

constexpr std::string_view kOrigin = "app://localhost";

void finish(WebKitURISchemeRequest* request, int status, const char* mime, const void* data, size_t size,
            const std::string& csp) {
  // No free function is given, so the bytes are neither copied nor freed; callers pass static text
  // or an embedded file's bytes.
  GInputStream* stream = g_memory_input_stream_new_from_data(data, static_cast<gssize>(size), nullptr);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, mime);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy", csp.c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  // These drop this function's own references once the response is handed to the request.
  g_object_unref(response);
  g_object_unref(stream);
}

void on_page_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto& state = *static_cast<ShellState*>(data);
  std::string path;
  bool ours = false;  // the page origin's host, and a path that decodes
  // The path stays percent-encoded here and is unescaped exactly once below; any host other than
  // localhost leaves ours false and ends in 404.
  GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED, nullptr);
  if (uri && g_strcmp0(g_uri_get_host(uri), "localhost") == 0) {
    // Null on a malformed escape, which leaves ours false.
    char* decoded = g_uri_unescape_string(g_uri_get_path(uri), nullptr);
    if (decoded) {
      ours = true;
      path = decoded;
    }
    g_free(decoded);
  }
  if (uri) g_uri_unref(uri);
  if (ours && (path.empty() || path == "/")) path = "/index.html";

  const EmbeddedFile* file = ours && state.ctx.assets ? state.ctx.assets->find(path) : nullptr;
  if (!file) {
    static const char kNotFound[] = "Not Found";
    finish(request, 404, "text/plain; charset=utf-8", kNotFound, std::strlen(kNotFound),
           content_security_policy(state.ctx, path));
    return;
  }
  const std::string mime(file->mime);
  finish(request, 200, mime.c_str(), file->bytes.data(), file->bytes.size(), content_security_policy(state.ctx, path));
}

}  // namespace

bool is_app_uri(const char* uri) {
  if (!uri) return false;
  const std::string_view u(uri);
  return u.starts_with(kOrigin) && (u.size() == kOrigin.size() || u[kOrigin.size()] == '/');
}

void register_scheme(ShellState& state, WebKitWebContext* context, const char* scheme,
                     WebKitURISchemeRequestCallback handler) {
  // The state is passed as the handler's data with no destroy function, so it must outlive the web
  // context.
  webkit_web_context_register_uri_scheme(context, scheme, handler, &state, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
}

void register_page_scheme(ShellState& state, WebKitWebContext* context) {
  register_scheme(state, context, "app", on_page_request);
}

}  // namespace solvane::shell
