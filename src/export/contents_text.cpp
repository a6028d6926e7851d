/*
 * Builds the plain-text listing of an exported kit: a heading from the kit, one line per file with
 * its details joined by a middle-dot separator, then a closing credit line.
 */
#include "export/contents_text.h"

#include "names/unicode_text.h"

namespace solvane {

std::string contents_text(const Kit& kit, const std::vector<std::string>& names, const std::vector<Texture>& textures) {
  static constexpr std::string_view SEPARATOR = "  \u00B7  ";
  std::string out = kit.name + "\n";
  const std::string_view description = trim_white_space(kit.description);
  if (!description.empty()) {
    out += description;
    out += '\n';
  }
  out += '\n';
  // Names and textures are paired by index, and the loop stops at the shorter list, so extra
  // entries in either list are left out.
  for (size_t i = 0; i < names.size() && i < textures.size(); ++i) {
    const Texture& t = textures[i];
    out += names[i];
    if (t.width && t.height) {
      out += SEPARATOR;
      out += std::to_string(*t.width) + "x" + std::to_string(*t.height);
    }
    if (t.category) {
      out += SEPARATOR;
      out += *t.category;
    }
    if (t.blend) {
      out += SEPARATOR;
      out += "blend: " + *t.blend;
    }
    out += '\n';
  }
  out += "\nMade with SOLVANE\n";
  return out;
}

}  // namespace solvane
