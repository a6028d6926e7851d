#pragma once
// The read-me that lists an exported kit's files (Contents.txt).
#include <string>
#include <vector>

#include "db/kit.h"
#include "db/texture.h"

namespace solvane {

// The kit's name, its trimmed description (when not empty), an empty line, one line per file
// ("name  ·  WxH  ·  category  ·  blend: mode", the parts that apply), an empty line and
// "Made with SOLVANE". Every line ends with a line feed. `names[i]` belongs to `textures[i]`.
std::string contents_text(const Kit& kit, const std::vector<std::string>& names, const std::vector<Texture>& textures);

}  // namespace solvane
