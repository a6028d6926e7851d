/*
 * Turns file-name tokens into a display title. title_words filters and recases the tokens, and
 * make_title joins them, falling back on the trimmed stem and then a fixed word.
 */
#include "names/titles.h"

#include <algorithm>

#include "names/tokens.h"
#include "names/unicode_text.h"

namespace solvane {

const std::array<std::string_view, 31> STOP_WORDS = {
    "texture", "textures", "tex",  "overlay", "overlays", "free",  "hq",  "hd",    "uhd", "hires", "highres",
    "lowres",  "final",    "copy", "edit",    "edited",   "new",   "jpg", "jpeg",  "png", "tif",   "tiff",
    "psd",     "webp",     "img",  "image",   "photo",    "stock", "web", "print", "dpi"};

namespace {

// The word lower-cased with its first character replaced by that character's upper-case form.
std::string capitalise(std::string_view token) {
  const std::string lower = to_lower(token);
  const auto chars = text_chars(lower);
  if (chars.empty()) return lower;
  // Only the first character's bytes are upper-cased, by the full mapping, so that character may
  // become several.
  return to_upper(std::string_view(lower).substr(0, chars[0].end)) + lower.substr(chars[0].end);
}

}  // namespace

std::vector<std::string> title_words(const std::vector<std::string>& tokens, const std::vector<std::string>& lowered) {
  std::vector<std::string> words;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const std::string& token = tokens[i];
    // Falls back to lower-casing the token itself when fewer lowered forms were given than tokens.
    const std::string lower = i < lowered.size() ? lowered[i] : to_lower(token);
    if (std::find(STOP_WORDS.begin(), STOP_WORDS.end(), lower) != STOP_WORDS.end()) continue;
    if (is_resolution_token(token)) continue;
    const auto chars = text_chars(token);
    const bool digits = std::all_of(chars.begin(), chars.end(), [](const TextChar& c) { return is_digit(c.cp); });
    // Length is counted in bytes, so RGB stays as it is but HDRI becomes Hdri.
    const bool short_capitals = token.size() < 4 && std::all_of(chars.begin(), chars.end(),
                                                                [](const TextChar& c) { return is_upper(c.cp); });
    // For tokens grunge, Texture, 4K, RGB and 01 the words are Grunge, RGB and 01.
    words.push_back(digits || short_capitals ? token : capitalise(token));
  }
  return words;
}

std::string make_title(const std::vector<std::string>& words, std::string_view stem) {
  if (!words.empty()) {
    std::string title = words.front();
    for (std::size_t i = 1; i < words.size(); ++i) title += ' ' + words[i];
    return title;
  }
  const std::string_view trimmed = trim_white_space(stem);
  // Trimming leaves an empty view when the stem is all white space.
  return trimmed.empty() ? std::string("Untitled") : std::string(trimmed);
}

}  // namespace solvane
