#pragma once
// The message shown when set-up fails, before the application ends.
#include <gtk/gtk.h>

#include <filesystem>
#include <optional>
#include <string>

namespace solvane::shell {

// Hides `window` (the empty main window, when there is one) and shows the reason, with where the
// library in `data_dir` and its backups are, in a modal message dialog; returns when the user
// closes it.
void show_start_failure(GtkWindow* window, const std::string& reason,
                        const std::optional<std::filesystem::path>& data_dir);

}  // namespace solvane::shell
