// Native open, save and message dialogs for the page. Each is modal to the main window and
// replies when the user answers: open gives a path, a list of paths or null; save a path or
// null; message true for OK and false otherwise.
//
// The page works with paths as text, so a chosen path that is not valid UTF-8 cannot be handed
// over. When nothing usable remains the dialog answers an error naming such paths (shown with
// U+FFFD in place of the bytes that are not UTF-8). When some are usable the reply keeps its
// shape (the usable ones), and the page is told what was left out by a "dialog-skipped" event,
// whose payload is that message; it arrives before the reply.
//
// An open dialog opens in the folder the page names, else in the folder the last dialog was
// left in (while it exists), else in Pictures, else in the home folder: never in GTK's
// "Recent", where a path typed into the location bar cannot be opened. A save dialog given a
// bare name (or none) opens in Pictures, else in the home folder.
#include <filesystem>

#include "json/json_writer.h"
#include "platform/utf8.h"
#include "shell/operations.h"

namespace solvane::shell {
namespace {

using nlohmann::json;
namespace out = solvane::json;

std::string text(const json& args, const char* key, std::string fallback = {}) {
  if (args.is_object() && args.contains(key) && args[key].is_string()) return args[key].get<std::string>();
  return fallback;
}

bool flag(const json& args, const char* key) {
  return args.is_object() && args.contains(key) && args[key].is_boolean() && args[key].get<bool>();
}

void add_filters(GtkFileChooser* chooser, const json& args) {
  if (!args.is_object() || !args.contains("filters") || !args["filters"].is_array()) return;
  for (const json& f : args["filters"]) {
    if (!f.is_object() || !f.contains("extensions") || !f["extensions"].is_array()) continue;
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, text(f, "name").c_str());
    for (const json& e : f["extensions"]) {
      if (!e.is_string()) continue;
      // Case-insensitive: "*.[jJ][pP][gG]".
      std::string pattern = "*.";
      for (unsigned char c : e.get<std::string>()) {
        if (g_ascii_isalpha(c)) {
          pattern += '[';
          pattern += static_cast<char>(g_ascii_tolower(c));
          pattern += static_cast<char>(g_ascii_toupper(c));
          pattern += ']';
        } else {
          pattern += static_cast<char>(c);
        }
      }
      gtk_file_filter_add_pattern(filter, pattern.c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

// The folder the last accepted dialog was showing (main thread only).
std::string& last_folder() {
  static std::string folder;
  return folder;
}

// Files were used where they lie (a typed path may point elsewhere than the folder shown); a
// chosen folder was picked from the folder the dialog shows.
void remember_folder(GtkFileChooser* chooser, const std::vector<std::string>& paths) {
  if (gtk_file_chooser_get_action(chooser) != GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER && !paths.empty()) {
    last_folder() = std::filesystem::path(paths.front()).parent_path().string();
  } else if (gchar* current = gtk_file_chooser_get_current_folder(chooser)) {
    last_folder() = current;
    g_free(current);
  }
}

struct ChooserCall {
  ShellState* state;
  std::shared_ptr<Responder> responder;
  bool multiple = false;
};

// The event that tells the page which chosen names were left out of a reply.
constexpr const char* kSkippedEvent = "dialog-skipped";

// The reply for the chosen paths: a path, a list of the usable ones, or the error. `skipped`
// gets the message naming the paths left out of a reply that holds others.
Reply chosen(const std::vector<std::string>& paths, bool multiple, std::string& skipped) {
  std::vector<std::string_view> usable;
  std::string unusable;
  size_t unusable_count = 0;
  for (const auto& p : paths) {
    if (is_valid_utf8(p)) {
      usable.push_back(p);
    } else {
      if (!unusable.empty()) unusable += ", ";
      unusable += out::quote(utf8_lossy(p));
      ++unusable_count;
    }
  }
  if (paths.empty()) return Reply::null();
  if (usable.empty())
    return Reply::error((paths.size() == 1 ? "This file name is not valid UTF-8, so it cannot be used: "
                                           : "These file names are not valid UTF-8, so they cannot be used: ") +
                        unusable);
  if (unusable_count)
    skipped = (unusable_count == 1 ? "This file name is not valid UTF-8, so it was left out: "
                                   : "These file names are not valid UTF-8, so they were left out: ") +
              unusable;
  if (!multiple) return Reply::json(out::quote(usable.front()));
  out::Writer w;
  w.begin_array();
  for (auto p : usable) w.value(p);
  w.end_array();
  return Reply::json(w.take());
}

void on_chooser_response(GtkNativeDialog* dialog, int response, gpointer data) {
  auto* call = static_cast<ChooserCall*>(data);
  std::vector<std::string> paths;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    for (GSList* f = files; f; f = f->next) paths.emplace_back(static_cast<char*>(f->data));
    g_slist_free_full(files, g_free);
    remember_folder(GTK_FILE_CHOOSER(dialog), paths);
  }
  std::string skipped;
  Reply reply = chosen(paths, call->multiple, skipped);
  // Delivered now, on the main loop, so the page has it before the reply.
  if (!skipped.empty()) deliver_event(*call->state, kSkippedEvent, out::quote(skipped));
  call->responder->reply(std::move(reply));
  delete call;
  g_object_unref(dialog);
}

// Where a save dialog opens when the page names no folder.
std::string pictures_folder() {
  const char* pictures = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES);
  if (pictures && g_file_test(pictures, G_FILE_TEST_IS_DIR)) return pictures;
  return g_get_home_dir();
}

// Where an open dialog opens when the page names no folder.
std::string start_folder() {
  if (const std::string& last = last_folder(); !last.empty() && g_file_test(last.c_str(), G_FILE_TEST_IS_DIR))
    return last;
  return pictures_folder();
}

void run_chooser(ShellState& state, GtkFileChooserAction action, const json& args, std::shared_ptr<Responder> responder,
                 bool multiple) {
  const bool save = action == GTK_FILE_CHOOSER_ACTION_SAVE;
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      text(args, "title").empty() ? nullptr : text(args, "title").c_str(), state.window, action,
      save ? "_Save" : "_Open", "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, save);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  add_filters(chooser, args);
  const std::filesystem::path def = text(args, "defaultPath");
  if (save) {
    // A bare name (or none) opens in Pictures, never in the process's working folder.
    const bool folder_given = def.is_absolute() && def.has_parent_path();
    gtk_file_chooser_set_current_folder(chooser, folder_given ? def.parent_path().c_str() : pictures_folder().c_str());
    if (def.has_filename()) gtk_file_chooser_set_current_name(chooser, def.filename().c_str());
  } else {
    gtk_file_chooser_set_current_folder(chooser, def.is_absolute() ? def.c_str() : start_folder().c_str());
  }
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  auto* call = new ChooserCall{&state, std::move(responder), multiple};
  g_signal_connect(dialog, "response", G_CALLBACK(on_chooser_response), call);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

void on_message_response(GtkDialog* dialog, int response, gpointer data) {
  auto* responder = static_cast<std::shared_ptr<Responder>*>(data);
  (*responder)->reply(Reply::json(response == GTK_RESPONSE_OK ? "true" : "false"));
  delete responder;
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

}  // namespace

void open_dialog(ShellState& state, const json& args, std::shared_ptr<Responder> responder) {
  const bool directory = flag(args, "directory");
  run_chooser(state, directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, args,
              std::move(responder), flag(args, "multiple"));
}

void save_dialog(ShellState& state, const json& args, std::shared_ptr<Responder> responder) {
  run_chooser(state, GTK_FILE_CHOOSER_ACTION_SAVE, args, std::move(responder), false);
}

void message_dialog(ShellState& state, const json& args, std::shared_ptr<Responder> responder) {
  const std::string kind = text(args, "kind", "info");
  const GtkMessageType type = kind == "warning" ? GTK_MESSAGE_WARNING
                              : kind == "error" ? GTK_MESSAGE_ERROR
                                                : GTK_MESSAGE_INFO;
  const bool ok_cancel = text(args, "buttons") == "okCancel";
  GtkWidget* dialog = gtk_message_dialog_new(
      state.window, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
      ok_cancel ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s", text(args, "message").c_str());
  if (const std::string title = text(args, "title"); !title.empty())
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  // Return answers OK, as in a confirmation prompt.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  if (GtkWidget* ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK))
    gtk_widget_grab_focus(ok);
  auto* held = new std::shared_ptr<Responder>(std::move(responder));
  g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), held);
  gtk_widget_show(dialog);
}

}  // namespace solvane::shell
