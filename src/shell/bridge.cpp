// Commands in from the page: a script message handler with reply. Each message is the JSON
// text of the command name, its arguments and the token of the script the shell put into the
// top frame. JSON replies go back as their text, which the page parses once (turning a large
// result into script values here would hold the main loop for as long); raw bytes as base64;
// failures as rejections with the error text. A large JSON text is named instead, and the page
// pulls it in parts (page_texts.cpp), so no one turn of the main loop hands over much; a large
// array comes in parts that are arrays themselves, parsed in the page as they arrive.
//
// WebKit reads every message and converts every reply value in one script context it shares:
// the one current when the reply is sent. It makes a new one once nothing has crossed for 10 s,
// and a value built in the context it let go mixes two engines in one conversion, which can
// crash the process. So a reply value is built only while its message's handler runs: the
// message was just read in the current context, and the release runs on the main loop, which
// the handler holds (it runs no nested loop). A reply given later (a dialog the user keeps
// open, a long command) builds no script value: its result is named as a text to pull, and the
// reply is rejected with "<token> <kind> <name>", which only the page's bridge knows for a
// result; each part the page then asks for is answered within its own message's handler.
#include <memory>

#include "commands/dispatch.h"
#include "shell/bridge_script.h"
#include "shell/operations.h"
#include "shell/page_message.h"
#include "shell/shell_state.h"

namespace solvane::shell {
namespace {

constexpr const char* kHandlerName = "solvane";
// The kinds of result a late reply names: a JSON text, a JSON array in parts, base64 bytes.
constexpr const char* kLateText = "text";
constexpr const char* kLateArray = "array";
constexpr const char* kLateBytes = "bytes";

// Error texts cross as C strings, which would end at a NUL: it shows as \u0000 instead.
std::string without_nul(std::string text) {
  for (size_t at = text.find('\0'); at != std::string::npos; at = text.find('\0', at + 6))
    text.replace(at, 1, "\\u0000");
  return text;
}

// Keeps the reply alive until the one answer is given on the main thread, whichever thread
// produced it. `context` is the message's script context while its handler runs, else null.
struct PendingReply {
  ShellState* state;
  WebKitScriptMessageReply* reply;
  JSCContext* context = nullptr;
  bool answered = false;
  PendingReply(ShellState* shell_state, WebKitScriptMessageReply* r)
      : state(shell_state), reply(webkit_script_message_reply_ref(r)) {}
  // The reply is let go on the main thread; an invocation that was never answered is rejected
  // rather than left pending.
  ~PendingReply() {
    struct Held {
      WebKitScriptMessageReply* reply;
      bool answered;
    };
    auto release = [](gpointer data) -> gboolean {
      auto* h = static_cast<Held*>(data);
      if (!h->answered) webkit_script_message_reply_return_error_message(h->reply, "The command ended without a reply");
      webkit_script_message_reply_unref(h->reply);
      delete h;
      return G_SOURCE_REMOVE;
    };
    auto* held = new Held{reply, answered};
    if (g_main_context_is_owner(g_main_context_default())) release(held);
    else g_idle_add(release, held);
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  // A marker object: {<key>: text}.
  void return_marked(const char* key, const char* text) {
    JSCValue* value = jsc_value_new_object(context, nullptr, nullptr);
    JSCValue* string = jsc_value_new_string(context, text);
    jsc_value_object_set_property(value, key, string);
    g_object_unref(string);
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
  }

  // A result given after the handler returned: named for the page to pull, the reply rejected
  // with "<token> <kind> <name>".
  void return_late(const char* kind, std::string text, std::vector<size_t> cuts = {}) {
    const std::string name = hand_over_text(*state, std::move(text), std::move(cuts));
    const std::string mark = state->token + ' ' + kind + ' ' + name;
    webkit_script_message_reply_return_error_message(reply, mark.c_str());
  }

  void answer(Reply r) {
    answered = true;
    switch (r.kind) {
      case Reply::Kind::Error:
        webkit_script_message_reply_return_error_message(reply, without_nul(r.text).c_str());
        return;
      case Reply::Kind::Bytes: {
        // Replies cannot carry an ArrayBuffer across to the page; the bytes travel as base64
        // under a marker key and the page's bridge script turns them back into one.
        gchar* encoded = g_base64_encode(r.bytes.data(), r.bytes.size());
        if (context) return_marked(kBytesKey, encoded);
        else return_late(kLateBytes, encoded);
        g_free(encoded);
        return;
      }
      case Reply::Kind::Json: {
        // The page pulls a large one in parts; an array's parts are arrays it parses as they come.
        const bool large = r.text.size() > kInlineTextLimit;
        std::vector<size_t> cuts = large ? std::move(r.cuts) : std::vector<size_t>{};
        const bool array = !cuts.empty();
        if (!context) {
          return_late(array ? kLateArray : kLateText, std::move(r.text), std::move(cuts));
          return;
        }
        if (large) {
          const std::string id = hand_over_text(*state, std::move(r.text), std::move(cuts));
          return_marked(array ? kArrayKey : kTextKey, id.c_str());
          return;
        }
        GBytes* text = g_bytes_new_static(r.text.data(), r.text.size());
        JSCValue* value = jsc_value_new_string_from_bytes(context, text);
        g_bytes_unref(text);
        webkit_script_message_reply_return_value(reply, value);
        g_object_unref(value);
        return;
      }
    }
  }
};

// Lends the message's context to its reply for as long as the handler runs, on every way out.
class ContextLoan {
 public:
  ContextLoan(PendingReply& pending, JSCContext* context) : pending_(pending) { pending_.context = context; }
  ~ContextLoan() { pending_.context = nullptr; }
  ContextLoan(const ContextLoan&) = delete;
  ContextLoan& operator=(const ContextLoan&) = delete;

 private:
  PendingReply& pending_;
};

std::shared_ptr<Responder> make_responder(std::shared_ptr<PendingReply> pending) {
  return std::make_shared<Responder>([pending](Reply r) {
    if (g_main_context_is_owner(g_main_context_default())) {
      pending->answer(std::move(r));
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
          hop->pending->answer(std::move(hop->reply));
          return G_SOURCE_REMOVE;
        },
        new Hop{pending, std::move(r)}, [](gpointer data) { delete static_cast<Hop*>(data); });
  });
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
  auto& state = *static_cast<ShellState*>(data);
  auto pending = std::make_shared<PendingReply>(&state, reply);
  auto responder = make_responder(pending);
  const ContextLoan loan(*pending, jsc_value_get_context(message));

  constexpr const char* kRefused = "Invocation refused: it does not come from the application's main frame";
  const char* uri = state.view ? webkit_web_view_get_uri(state.view) : nullptr;
  if (!jsc_value_is_string(message) || !is_app_uri(uri)) {
    responder->reply(Reply::error(kRefused));
    return TRUE;
  }
  char* text = jsc_value_to_string(message);
  auto read = read_page_message(text ? text : "");
  g_free(text);
  // A message that cannot be read runs nothing; one that can must carry the token, which only
  // the shell's own script in the top frame knows.
  if (!read) {
    responder->reply(Reply::error(read.error()));
    return TRUE;
  }
  if (read->token != state.token) {
    responder->reply(Reply::error(kRefused));
    return TRUE;
  }
  PageMessage& m = *read;
  // A part of a large text: not JSON on its own, it goes back as the string it is.
  if (!m.part.empty()) {
    auto part = take_text_part(state, m.part);
    responder->reply(part ? Reply::json(std::move(*part)) : Reply::error("The text " + m.part + " is not there"));
    return TRUE;
  }
  if (is_shell_operation(m.command)) {
    const auto* json = std::get_if<nlohmann::json>(&m.body);
    run_shell_operation(state, m.command, json ? *json : nlohmann::json(), responder);
    return TRUE;
  }
  Invocation invocation{m.command, std::move(m.body), responder};
  const bool handled = state.hooks.command && state.hooks.command(state.core, invocation);
  if (!handled) responder->reply(Reply::error(command_not_found_text(m.command)));
  return TRUE;
}

}  // namespace

void install_bridge(ShellState& state, WebKitUserContentManager* manager) {
  g_signal_connect(manager, "script-message-with-reply-received::solvane", G_CALLBACK(on_message), &state);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kHandlerName, nullptr);
  const std::string source = bridge_script(state.token);
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

}  // namespace solvane::shell
