// Commands in from the page: a script message handler with reply. Each message carries the
// command name, its arguments and the token of the script the shell put into the top frame;
// replies become JSON values (sent as text), ArrayBuffers (raw bytes) or rejections with the
// error text.
#include <memory>

#include "shell/bridge_script.h"
#include "shell/operations.h"
#include "shell/runtime.h"

namespace solvane::shell {
namespace {

constexpr const char* kHandlerName = "solvane";
constexpr const char* kBytesKey = "__solvaneBytes";
constexpr const char* kJsonKey = "__solvaneJson";

// Keeps the reply and its JavaScript context alive until the one answer is given on the main
// thread, whichever thread produced it.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  bool answered = false;
  PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))) {}
  // WebKit objects are let go on the main thread; an invocation that was never answered is
  // rejected rather than left pending.
  ~PendingReply() {
    struct Held {
      WebKitScriptMessageReply* reply;
      JSCContext* context;
      bool answered;
    };
    auto release = [](gpointer data) -> gboolean {
      auto* h = static_cast<Held*>(data);
      if (!h->answered) webkit_script_message_reply_return_error_message(h->reply, "The command ended without a reply");
      webkit_script_message_reply_unref(h->reply);
      g_object_unref(h->context);
      delete h;
      return G_SOURCE_REMOVE;
    };
    auto* held = new Held{reply, context, answered};
    if (g_main_context_is_owner(g_main_context_default()))
      release(held);
    else
      g_idle_add(release, held);
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  void answer(const Reply& r) {
    answered = true;
    switch (r.kind) {
      case Reply::Kind::Error:
        webkit_script_message_reply_return_error_message(reply, r.text.c_str());
        return;
      case Reply::Kind::Bytes: {
        // Replies cannot carry an ArrayBuffer across to the page; the bytes travel as base64
        // under a marker key and the page's bridge script turns them back into one.
        gchar* encoded = g_base64_encode(r.bytes.data(), r.bytes.size());
        JSCValue* value = jsc_value_new_object(context, nullptr, nullptr);
        JSCValue* text = jsc_value_new_string(context, encoded);
        jsc_value_object_set_property(value, kBytesKey, text);
        g_object_unref(text);
        g_free(encoded);
        webkit_script_message_reply_return_value(reply, value);
        g_object_unref(value);
        return;
      }
      case Reply::Kind::Json: {
        // JSON travels as its text and is parsed once in the page: building the value here
        // and copying it across to the web process takes minutes for a large library.
        JSCValue* value = jsc_value_new_object(context, nullptr, nullptr);
        JSCValue* text = jsc_value_new_string(context, r.text.c_str());
        jsc_value_object_set_property(value, kJsonKey, text);
        g_object_unref(text);
        webkit_script_message_reply_return_value(reply, value);
        g_object_unref(value);
        return;
      }
    }
  }
};

std::shared_ptr<Responder> make_responder(WebKitScriptMessageReply* reply, JSCContext* context) {
  auto pending = std::make_shared<PendingReply>(reply, context);
  return std::make_shared<Responder>([pending](Reply r) {
    if (g_main_context_is_owner(g_main_context_default())) {
      pending->answer(r);
      return;
    }
    struct Hop {
      std::shared_ptr<PendingReply> pending;
      Reply reply;
    };
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto* hop = static_cast<Hop*>(data);
          hop->pending->answer(hop->reply);
          return G_SOURCE_REMOVE;
        },
        new Hop{pending, std::move(r)}, [](gpointer data) { delete static_cast<Hop*>(data); });
  });
}

std::string string_property(JSCValue* object, const char* name) {
  JSCValue* v = jsc_value_object_get_property(object, name);
  std::string out;
  if (v && jsc_value_is_string(v)) {
    char* s = jsc_value_to_string(v);
    out = s;
    g_free(s);
  }
  if (v) g_object_unref(v);
  return out;
}

// The arguments: a raw byte body (sent by the bridge script as base64 under the marker key,
// since messages cannot carry an ArrayBuffer either), anything else as JSON.
std::variant<nlohmann::json, std::vector<std::uint8_t>> read_body(JSCValue* args) {
  if (jsc_value_is_undefined(args)) return nlohmann::json();
  if (jsc_value_is_object(args) && jsc_value_object_has_property(args, kBytesKey)) {
    const std::string encoded = string_property(args, kBytesKey);
    gsize size = 0;
    guchar* data = g_base64_decode(encoded.c_str(), &size);
    std::vector<std::uint8_t> bytes(data, data + size);
    g_free(data);
    return bytes;
  }
  char* text = jsc_value_to_json(args, 0);
  if (!text) return nlohmann::json();
  nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
  g_free(text);
  return value.is_discarded() ? nlohmann::json() : value;
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
  auto& rt = *static_cast<Runtime*>(data);
  auto responder = make_responder(reply, jsc_value_get_context(message));

  // Only the shell's own script in the top frame of an app page knows the token.
  const char* uri = rt.view ? webkit_web_view_get_uri(rt.view) : nullptr;
  if (!jsc_value_is_object(message) || !Runtime::is_app_uri(uri) || string_property(message, "token") != rt.token) {
    responder->reply(Reply::error("Invocation refused: it does not come from the application's main frame"));
    return TRUE;
  }
  const std::string command = string_property(message, "cmd");
  JSCValue* args = jsc_value_object_get_property(message, "args");
  auto body = read_body(args);
  g_object_unref(args);

  if (is_shell_operation(command)) {
    const auto* json = std::get_if<nlohmann::json>(&body);
    run_shell_operation(rt, command, json ? *json : nlohmann::json(), responder);
    return TRUE;
  }
  Invocation invocation{command, std::move(body), responder};
  const bool handled = rt.handler && rt.handler(rt.core, invocation);
  if (!handled) responder->reply(Reply::error("Command " + command + " not found"));
  return TRUE;
}

}  // namespace

void install_bridge(Runtime& rt, WebKitUserContentManager* manager) {
  g_signal_connect(manager, "script-message-with-reply-received::solvane", G_CALLBACK(on_message), &rt);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kHandlerName, nullptr);
  const std::string source = bridge_script(rt.token);
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

}  // namespace solvane::shell
