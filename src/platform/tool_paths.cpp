/*
 * Builds the one process-wide table of tool paths from the defaults on first use.
 */
#include "platform/tool_paths.h"

namespace solvane {

ToolPaths default_tool_paths() {
  ToolPaths t;
  t.convert = "/usr/bin/convert";
  return t;
}

ToolPaths& tool_paths() {
  static ToolPaths table = default_tool_paths();
  return table;
}

}  // namespace solvane
