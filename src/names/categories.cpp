/*
 * Assigns a category and tags to the words of a file name by checking them against a fixed keyword
 * table. match_categories walks CATEGORIES in order, so table order decides which category wins
 * when several match. category_tag turns each matching entry's display name into the hyphenated
 * tag that is collected.
 */
#include "names/categories.h"

#include <algorithm>

#include "names/unicode_text.h"

namespace solvane {

// Order matters: Film Burn precedes Grain, so the match words film, burn and filmburn give
// category Film Burn with tags film-burn and grain.
const std::array<Category, 26> CATEGORIES = {{
    {"Dust & Scratches", {"dust", "scratch", "scratches", "scratched", "specks", "speckle", "lint", "hair"}},
    {"Light Leak", {"lightleak", "leak", "leaks", "flare", "flares", "prism"}},
    {"Film Burn", {"filmburn", "burn", "burns", "burned"}},
    {"Grain", {"grain", "grainy", "noise", "film"}},
    {"Halftone", {"halftone", "halftones", "dots", "dot", "riso", "risograph", "screenprint", "screentone"}},
    {"Photocopy", {"photocopy", "xerox", "toner", "copier", "fax"}},
    {"Glitch", {"glitch", "vhs", "scanline", "scanlines", "crt", "datamosh", "pixel", "pixelsort"}},
    {"Paper",
     {"paper", "papers", "cardboard", "parchment", "newsprint", "newspaper", "crumpled", "kraft", "folded",
      "wrinkled"}},
    {"Grunge", {"grunge", "grungy", "dirt", "dirty", "distress", "distressed", "worn", "messy"}},
    {"Concrete", {"concrete", "cement", "asphalt", "plaster", "stucco", "wall", "walls"}},
    {"Rust", {"rust", "rusty", "corrosion", "corroded", "patina"}},
    {"Metal", {"metal", "metallic", "steel", "iron", "brushed", "chrome", "aluminum", "aluminium", "foil"}},
    {"Wood", {"wood", "wooden", "plank", "planks", "bark", "timber", "grainwood"}},
    {"Fabric", {"fabric", "cloth", "canvas", "denim", "linen", "textile", "knit", "burlap", "felt", "velvet"}},
    {"Leather", {"leather", "suede"}},
    {"Stone", {"stone", "rock", "marble", "granite", "slate", "sand", "gravel"}},
    {"Glass", {"glass", "crack", "cracked", "cracks", "shatter", "shattered", "frosted"}},
    {"Plastic", {"plastic", "wrap", "cellophane", "shrinkwrap", "bubble"}},
    {"Water", {"water", "rain", "drops", "droplets", "condensation", "wet", "splash", "underwater"}},
    {"Smoke", {"smoke", "fog", "haze", "mist", "steam", "vapor"}},
    {"Fire", {"fire", "flame", "flames", "spark", "sparks", "embers", "ember"}},
    {"Bokeh", {"bokeh", "blur", "defocus"}},
    {"Gradient", {"gradient", "gradients", "ombre"}},
    {"Sky", {"sky", "skies", "cloud", "clouds", "sunset", "stars", "galaxy"}},
    {"Paint & Ink",
     {"ink", "stain", "stains", "watercolor", "watercolour", "paint", "painted", "brush", "acrylic", "oil", "gouache",
      "spray"}},
    {"Pattern", {"pattern", "patterns", "geometric", "tile", "tiles", "seamless"}},
}};

CategoryMatch match_categories(const std::vector<std::string>& words) {
  CategoryMatch result;
  for (const auto& entry : CATEGORIES) {
    // Only whole-word equality counts, so the words must already be lower-cased; joined neighbours
    // such as lightleak are how two-word keywords match.
    const bool matches = std::any_of(words.begin(), words.end(), [&](const std::string& word) {
      return std::find(entry.keywords.begin(), entry.keywords.end(), word) != entry.keywords.end();
    });
    if (!matches) continue;
    // Only the first matching entry sets the category; later matches only add tags.
    if (!result.category) result.category = std::string(entry.name);
    std::string tag = category_tag(entry.name);
    // Duplicate tags are skipped, keeping the first occurrence in its table position.
    if (std::find(result.tags.begin(), result.tags.end(), tag) == result.tags.end())
      result.tags.push_back(std::move(tag));
  }
  return result;
}

std::string category_tag(std::string_view name) {
  const std::string lower = to_lower(name);
  std::string tag;
  tag.reserve(lower.size());
  for (std::size_t i = 0; i < lower.size(); ++i) {
    // An ampersand with its spaces becomes one hyphen: Dust & Scratches gives dust-scratches, not
    // dust---scratches.
    if (lower.compare(i, 3, " & ") == 0) {
      tag += '-';
      // Together with the loop increment this steps past all three characters of the separator.
      i += 2;
    } else {
      // Remaining spaces each become a hyphen: Light Leak gives light-leak.
      tag += lower[i] == ' ' ? '-' : lower[i];
    }
  }
  return tag;
}

}  // namespace solvane
