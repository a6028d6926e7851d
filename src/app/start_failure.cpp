/*
 * Builds the start-failure dialog text from the set-up's error reason, then adds either a note
 * that no data folder is known or the library and backup paths followed by recovery advice.
 */
#include "app/start_failure.h"

#include "platform/utf8.h"

namespace solvane {

StartFailureText start_failure_text(std::string_view reason, const std::optional<std::filesystem::path>& data_dir) {
  StartFailureText text;
  text.title = "SOLVANE could not start";
  text.detail = std::string(reason);
  // Without a data folder there are no paths to show, so the text stops after the reason and that
  // note.
  if (!data_dir) {
    text.detail += "\n\nThe folder for the library could not be determined (no home folder is known).";
    return text;
  }
  text.detail += "\n\nYour library is " + path_text(*data_dir / "library.sqlite") + ", and its daily backups are in " +
                 path_text(*data_dir / "backups") + ". Nothing in them was changed.";
  text.detail +=
      "\n\nCheck that the folder can be written and that the disk has room, then start SOLVANE again. If the "
      "library is damaged, copy the latest backup over library.sqlite while SOLVANE is closed.";
  return text;
}

}  // namespace solvane
