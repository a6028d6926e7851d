#include "shell/bridge_script.h"

#include <stdexcept>

#include "json/json_writer.h"
#include "shell/embedded.h"

namespace solvane::shell {

// The script is built from ui/src/bridge into one file; its one __TOKEN__ is the placeholder.
std::string bridge_script(std::string_view token) {
  const EmbeddedFile* file = embedded_bridge().find("/bridge.js");
  if (!file) throw std::logic_error("the bridge script is not built in");
  std::string out(reinterpret_cast<const char*>(file->bytes.data()), file->bytes.size());
  const std::string placeholder = "__TOKEN__";
  out.replace(out.find(placeholder), placeholder.size(), json::quote(token));
  return out;
}

}  // namespace solvane::shell
