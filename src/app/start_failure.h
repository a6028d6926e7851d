#pragma once
// What the user is told when the program cannot start (its library cannot be opened, its data
// folder cannot be written, the disk is full): the reason, and where the library and its daily
// backups are.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace solvane {

struct StartFailureText {
  std::string title;   // the dialog's title and bold first line
  std::string detail;  // the reason and the places, as paragraphs
};

// `reason` is the set-up's error text; `data_dir` the data folder, when it is known.
StartFailureText start_failure_text(std::string_view reason, const std::optional<std::filesystem::path>& data_dir);

}  // namespace solvane
