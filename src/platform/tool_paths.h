#pragma once
// Paths of the external programs the library runs. One process-wide table, so tests can point
// each entry at a stub program. An empty path means the program does not exist here.
#include <filesystem>

namespace solvane {

struct ToolPaths {
  std::filesystem::path convert;    // the image converter (ImageMagick's convert)
  std::filesystem::path open;       // opens files in Photoshop by bundle identifier
  std::filesystem::path mdfind;     // finds the Photoshop application
  std::filesystem::path pgrep;      // tells whether Photoshop runs
  std::filesystem::path osascript;  // runs AppleScript
};

// Linux defaults: the converter is /usr/bin/convert; Photoshop and its helpers do not exist.
ToolPaths default_tool_paths();
// The process-wide table (starts as default_tool_paths()).
ToolPaths& tool_paths();

}  // namespace solvane
