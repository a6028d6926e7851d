/*
 * Opens the image files of the chosen textures in Photoshop by running the system opener once with
 * every path. Ids that match no texture add nothing. When none match, the command succeeds without
 * running anything.
 */
#include "commands/open_in_photoshop.h"

#include "db/texture.h"
#include "names/unicode_text.h"
#include "platform/process.h"
#include "platform/tool_paths.h"
#include "platform/utf8.h"

namespace solvane {

Reply open_in_photoshop(const Invocation& inv, AppState& state) {
  const auto ids = take(read_ids_arg(inv, "ids"));
  std::vector<Texture> textures;
  {
    auto conn = state.db->lock();
    textures = load_textures_by_ids(*conn, ids);
  }
  if (textures.empty()) return Reply::null();

  // Without the opener (every Linux system) there is no Photoshop to hand the files to.
  const std::filesystem::path opener = tool_paths().open;
  if (opener.empty()) throw Failure("Couldn't open Photoshop: Photoshop isn't installed on this computer.");

  // "-b" makes the opener pick the application by bundle identifier.
  std::vector<std::string> args = {"-b", "com.adobe.Photoshop"};
  for (const auto& t : textures) args.push_back(t.path);
  const ProcessResult result = run_program(opener, args);
  if (!result.started()) throw_os_error(result.start_error);
  // An unsuccessful run reports the opener's error output, decoded lossily as UTF-8 and trimmed.
  if (!result.success())
    throw Failure("Couldn't open Photoshop: " + std::string(trim_white_space(utf8_lossy(result.err))));
  return Reply::null();
}

}  // namespace solvane
