// Tokens, categories, tags and titles of whole file stems, and the resolution words.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "names/categories.h"
#include "names/titles.h"
#include "names/tokens.h"

namespace solvane {
namespace {

using Words = std::vector<std::string>;

// One expected outcome for a stem: the tokens it splits into, the category and tags matched from
// those tokens, and the title built from them.
struct StemCase {
  std::string stem;
  Words tokens;
  std::optional<std::string> category;
  Words tags;
  std::string title;
};

// Builds the title the way the app does: tokens from the stem, their match words, the title words
// chosen from both, then make_title with the stem. When no title word is left, as with texture_4k
// or ___, the stem itself comes back. A blank stem ('' or spaces) becomes Untitled.
std::string title_of(const std::string& stem) {
  const Words tokens = file_name_tokens(stem);
  return make_title(title_words(tokens, match_words(tokens)), stem);
}

TEST(FileNameWords, WholeStems) {
  // In these cases, resolution tokens drop out of titles (4K, 3000x2000, 300dpi). grain1920x1080,
  // however, splits into 1920, x and 1080, and none of these alone is a resolution word, so all
  // three stay. All-caps HDR, UV and PBR keep their case, while ABCD, ÉCLAT and HDRTexture are
  // recased.
  const std::vector<StemCase> cases = {
      {"Dust_Scratches_01", {"Dust", "Scratches", "01"}, "Dust & Scratches", {"dust-scratches"}, "Dust Scratches 01"},
      {"lightLeak4K", {"light", "Leak", "4K"}, "Light Leak", {"light-leak"}, "Light Leak"},
      {"Film Burn 01", {"Film", "Burn", "01"}, "Film Burn", {"film-burn", "grain"}, "Film Burn 01"},
      {"Concrete Wall 4K seamless",
       {"Concrete", "Wall", "4K", "seamless"},
       "Concrete",
       {"concrete", "pattern"},
       "Concrete Wall Seamless"},
      {"paper-texture-3000x2000-300dpi", {"paper", "texture", "3000x2000", "300dpi"}, "Paper", {"paper"}, "Paper"},
      {"HDR_sky_clouds", {"HDR", "sky", "clouds"}, "Sky", {"sky"}, "HDR Sky Clouds"},
      {"IMG_1234", {"IMG", "1234"}, std::nullopt, {}, "1234"},
      {"texture_4k", {"texture", "4k"}, std::nullopt, {}, "texture_4k"},
      {"4kTexture", {"4k", "Texture"}, std::nullopt, {}, "4kTexture"},
      {"3D Grunge", {"3", "D", "Grunge"}, "Grunge", {"grunge"}, "3 D Grunge"},
      {"grain1920x1080", {"grain", "1920", "x", "1080"}, "Grain", {"grain"}, "Grain 1920 X 1080"},
      {"16-bit_noise", {"16", "bit", "noise"}, "Grain", {"grain"}, "16 Bit Noise"},
      {"UV_PBR_ABCD", {"UV", "PBR", "ABCD"}, std::nullopt, {}, "UV PBR Abcd"},
      {"smokeyFog", {"smokey", "Fog"}, "Smoke", {"smoke"}, "Smokey Fog"},
      {"   ", {}, std::nullopt, {}, "Untitled"},
      {"___", {}, std::nullopt, {}, "___"},
      {"", {}, std::nullopt, {}, "Untitled"},
      // Several category words: the first in table order is the category, each category tags once.
      {"Rusty_Metal", {"Rusty", "Metal"}, "Rust", {"rust", "metal"}, "Rusty Metal"},
      {"dust dust scratch", {"dust", "dust", "scratch"}, "Dust & Scratches", {"dust-scratches"}, "Dust Dust Scratch"},
      // Whole words only; compounds also match two neighbouring words.
      {"rustic", {"rustic"}, std::nullopt, {}, "Rustic"},
      {"brushed", {"brushed"}, "Metal", {"metal"}, "Brushed"},
      {"brush", {"brush"}, "Paint & Ink", {"paint-ink"}, "Brush"},
      {"pixel_Sort", {"pixel", "Sort"}, "Glitch", {"glitch"}, "Pixel Sort"},
      {"Shrink Wrap", {"Shrink", "Wrap"}, "Plastic", {"plastic"}, "Shrink Wrap"},
      // Separators: punctuation and symbols cut, × stays inside a piece.
      {"a&b(c)+d,e.f", {"a", "b", "c", "d", "e", "f"}, std::nullopt, {}, "A B C D E F"},
      {"2048\u00D72048 smoke", {"2048\u00D72048", "smoke"}, "Smoke", {"smoke"}, "Smoke"},
      // Full case mappings: a leading ß becomes SS; other scripts are word characters.
      {"\u00DFtra\u00DFe", {"\u00DFtra\u00DFe"}, std::nullopt, {}, "SStra\u00DFe"},
      {"\u00C9CLAT_bois", {"\u00C9CLAT", "bois"}, std::nullopt, {}, "\u00C9clat Bois"},
      {"\u6728\u76EE", {"\u6728\u76EE"}, std::nullopt, {}, "\u6728\u76EE"},
      // Runs of capitals are not cut; a capital followed by lower case is not cut either.
      {"HDRTexture", {"HDRTexture"}, std::nullopt, {}, "Hdrtexture"},
      {"grain01final", {"grain", "01", "final"}, "Grain", {"grain"}, "Grain 01"},
  };
  for (const auto& c : cases) {
    // The quotes around the stem make blank stems such as '   ' visible in a failure message.
    SCOPED_TRACE("stem: '" + c.stem + "'");
    const Words tokens = file_name_tokens(c.stem);
    EXPECT_EQ(tokens, c.tokens);
    // Categories match on match_words, which lowercases tokens (Dust matches dust) and adds joined
    // neighbours, so two-word keywords such as lightleak can match across a split.
    const CategoryMatch match = match_categories(match_words(tokens));
    EXPECT_EQ(match.category, c.category);
    EXPECT_EQ(match.tags, c.tags);
    EXPECT_EQ(title_of(c.stem), c.title);
  }
}

TEST(FileNameWords, MatchWordsJoinNeighbours) {
  // Single lowercased words come first, then each adjacent pair joined once. n tokens give 2n-1
  // words: three give a, b, c, ab, bc. a and c are never joined, and no tokens give no words.
  EXPECT_EQ(match_words({"Light", "Leak"}), (Words{"light", "leak", "lightleak"}));
  EXPECT_EQ(match_words({"A", "B", "C"}), (Words{"a", "b", "c", "ab", "bc"}));
  EXPECT_EQ(match_words({}), Words{});
}

TEST(FileNameWords, ResolutionWords) {
  // 1k, 4K, 10k and 16K pass while 7k, 9k and 32k fail, so the number before k is checked, not
  // only its digits. WxH needs digits on both sides of a single x or ×. px and dpi may stand
  // alone, but bit needs a number (8bit). Case is ignored (16BIT), and nothing may follow the
  // suffix (300dpis).
  const std::vector<std::pair<std::string, bool>> cases = {
      {"4K", true},     {"16K", true},        {"1k", true},
      {"10k", true},    {"1920X1080", true},  {"1920\u00D71080", true},
      {"px", true},     {"2048px", true},     {"dpi", true},
      {"72dpi", true},  {"8bit", true},       {"16BIT", true},
      {"7k", false},    {"9k", false},        {"32k", false},
      {"bit", false},   {"12x34", false},     {"1920x1080x3", false},
      {"4k2", false},   {"k", false},         {"x1080", false},
      {"1920x", false}, {"19a0x1080", false}, {"300dpis", false},
      {"", false},
  };
  for (const auto& [token, expected] : cases) EXPECT_EQ(is_resolution_token(token), expected) << token;
}

TEST(FileNameWords, CategoryTableAndTags) {
  // The whole vocabulary, written out on its own: a keyword dropped from (or added to) the
  // table changes what some file names are filed under.
  struct Entry {
    std::string name, tag;
    Words keywords;
  };
  // Order matters: CATEGORIES is compared index by index here, and when a name holds words from
  // several categories, the earliest category in this order becomes the category.
  const std::vector<Entry> expected = {
      {"Dust & Scratches",
       "dust-scratches",
       {"dust", "scratch", "scratches", "scratched", "specks", "speckle", "lint", "hair"}},
      {"Light Leak", "light-leak", {"lightleak", "leak", "leaks", "flare", "flares", "prism"}},
      {"Film Burn", "film-burn", {"filmburn", "burn", "burns", "burned"}},
      {"Grain", "grain", {"grain", "grainy", "noise", "film"}},
      {"Halftone",
       "halftone",
       {"halftone", "halftones", "dots", "dot", "riso", "risograph", "screenprint", "screentone"}},
      {"Photocopy", "photocopy", {"photocopy", "xerox", "toner", "copier", "fax"}},
      {"Glitch", "glitch", {"glitch", "vhs", "scanline", "scanlines", "crt", "datamosh", "pixel", "pixelsort"}},
      {"Paper",
       "paper",
       {"paper", "papers", "cardboard", "parchment", "newsprint", "newspaper", "crumpled", "kraft", "folded",
        "wrinkled"}},
      {"Grunge", "grunge", {"grunge", "grungy", "dirt", "dirty", "distress", "distressed", "worn", "messy"}},
      {"Concrete", "concrete", {"concrete", "cement", "asphalt", "plaster", "stucco", "wall", "walls"}},
      {"Rust", "rust", {"rust", "rusty", "corrosion", "corroded", "patina"}},
      {"Metal", "metal", {"metal", "metallic", "steel", "iron", "brushed", "chrome", "aluminum", "aluminium", "foil"}},
      {"Wood", "wood", {"wood", "wooden", "plank", "planks", "bark", "timber", "grainwood"}},
      {"Fabric",
       "fabric",
       {"fabric", "cloth", "canvas", "denim", "linen", "textile", "knit", "burlap", "felt", "velvet"}},
      {"Leather", "leather", {"leather", "suede"}},
      {"Stone", "stone", {"stone", "rock", "marble", "granite", "slate", "sand", "gravel"}},
      {"Glass", "glass", {"glass", "crack", "cracked", "cracks", "shatter", "shattered", "frosted"}},
      {"Plastic", "plastic", {"plastic", "wrap", "cellophane", "shrinkwrap", "bubble"}},
      {"Water", "water", {"water", "rain", "drops", "droplets", "condensation", "wet", "splash", "underwater"}},
      {"Smoke", "smoke", {"smoke", "fog", "haze", "mist", "steam", "vapor"}},
      {"Fire", "fire", {"fire", "flame", "flames", "spark", "sparks", "embers", "ember"}},
      {"Bokeh", "bokeh", {"bokeh", "blur", "defocus"}},
      {"Gradient", "gradient", {"gradient", "gradients", "ombre"}},
      {"Sky", "sky", {"sky", "skies", "cloud", "clouds", "sunset", "stars", "galaxy"}},
      {"Paint & Ink",
       "paint-ink",
       {"ink", "stain", "stains", "watercolor", "watercolour", "paint", "painted", "brush", "acrylic", "oil", "gouache",
        "spray"}},
      {"Pattern", "pattern", {"pattern", "patterns", "geometric", "tile", "tiles", "seamless"}},
  };
  // The size check stops the test first, so the indexed loop below never reads past the end of
  // CATEGORIES.
  ASSERT_EQ(CATEGORIES.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const Entry& e = expected[i];
    SCOPED_TRACE(e.name);
    EXPECT_EQ(CATEGORIES[i].name, e.name);
    EXPECT_EQ(category_tag(CATEGORIES[i].name), e.tag);
    // Keyword lists are compared only by count, plus what each expected keyword matches. A keyword
    // present in CATEGORIES but missing here shows up only as a count mismatch.
    EXPECT_EQ(CATEGORIES[i].keywords.size(), e.keywords.size());
    // Each keyword alone files a name under its own category and nothing else.
    for (const auto& keyword : e.keywords) {
      // match_categories takes a list of match words, so a keyword goes in as a one-element list.
      // Compounds such as lightleak or grainwood match whole, and film alone files under Grain,
      // not Film Burn.
      const CategoryMatch match = match_categories({keyword});
      EXPECT_EQ(match.category, e.name) << keyword;
      EXPECT_EQ(match.tags, Words{e.tag}) << keyword;
    }
  }
}

TEST(FileNameWords, StopWordsNeverInTitles) {
  // Each stop word placed before _Grain must vanish from the title and leave just Grain.
  for (const auto word : STOP_WORDS) {
    const std::string stem = std::string(word) + "_Grain";
    EXPECT_EQ(title_of(stem), "Grain") << stem;
  }
  // The fixed count makes any stop word added or removed fail here, even though the loop above
  // only checks the words that are present.
  EXPECT_EQ(STOP_WORDS.size(), 31u);
}

}  // namespace
}  // namespace solvane
