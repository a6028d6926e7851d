/*
 * Cuts file stems into tokens and recognises size words. file_name_tokens takes runs of word
 * characters, keeps a run whole when is_resolution_token accepts it, and otherwise cuts it at
 * starts_token boundaries. match_words then makes the lower-cased and joined forms used for
 * keyword matching.
 */
#include "names/tokens.h"

#include <algorithm>
#include <array>

#include "names/unicode_text.h"

namespace solvane {
namespace {

bool all_digits(std::string_view s) {
  // True for the empty string as well.
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Digits only, possibly none, followed by `suffix`.
bool digits_then(std::string_view t, std::string_view suffix) {
  // Because the digits may be none, px and dpi alone also count.
  return t.ends_with(suffix) && all_digits(t.substr(0, t.size() - suffix.size()));
}

// Exactly two parts when cut at every "x" and "×", each three or more digits.
bool is_pixel_size(std::string_view t) {
  static constexpr std::string_view TIMES = "\u00D7";
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < t.size()) {
    // The text arrives lower-cased, so X is already x; 1920x1080 gives two parts, while 64x64
    // fails the length test.
    if (t[i] == 'x') {
      parts.push_back(t.substr(start, i - start));
      start = i = i + 1;
    } else if (t.substr(i).starts_with(TIMES)) {
      parts.push_back(t.substr(start, i - start));
      start = i = i + TIMES.size();
    } else {
      ++i;
    }
  }
  parts.push_back(t.substr(start));
  return parts.size() == 2 &&
         std::all_of(parts.begin(), parts.end(), [](std::string_view p) { return p.size() >= 3 && all_digits(p); });
}

// Whether a new token begins at `c`, given the character `p` before it in the same piece.
bool starts_token(char32_t p, char32_t c) {
  if (is_upper(c) && is_lower(p)) return true;
  if (is_digit(c) && is_letter(p)) return true;
  // A digit followed by k stays together, so texture4k splits into texture and 4k.
  return is_letter(c) && is_digit(p) && c != U'k' && c != U'K';
}

}  // namespace

bool is_resolution_token(std::string_view token) {
  static constexpr std::array<std::string_view, 10> SIZES = {"1k", "2k", "3k",  "4k",  "5k",
                                                             "6k", "8k", "10k", "12k", "16k"};
  const std::string t = to_lower(token);
  if (std::find(SIZES.begin(), SIZES.end(), t) != SIZES.end()) return true;
  if (is_pixel_size(t)) return true;
  if (digits_then(t, "px") || digits_then(t, "dpi")) return true;
  // The length test rejects bit alone while 8bit passes.
  return t.size() >= 4 && digits_then(t, "bit");
}

std::vector<std::string> file_name_tokens(std::string_view stem) {
  std::vector<std::string> tokens;
  const auto chars = text_chars(stem);
  std::size_t i = 0;
  while (i < chars.size()) {
    if (!is_word_char(chars[i].cp)) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < chars.size() && is_word_char(chars[end].cp)) ++end;
    // Byte offsets from text_chars map the run back onto the original stem.
    const std::string_view piece = stem.substr(chars[i].begin, chars[end - 1].end - chars[i].begin);
    // Checked on the whole run first, since the letter x inside 1920x1080 would otherwise cut it
    // into three tokens.
    if (is_resolution_token(piece)) {
      tokens.emplace_back(piece);
    } else {
      std::size_t token_begin = i;
      for (std::size_t k = i + 1; k < end; ++k) {
        if (!starts_token(chars[k - 1].cp, chars[k].cp)) continue;
        tokens.emplace_back(stem.substr(chars[token_begin].begin, chars[k].begin - chars[token_begin].begin));
        token_begin = k;
      }
      tokens.emplace_back(stem.substr(chars[token_begin].begin, chars[end - 1].end - chars[token_begin].begin));
    }
    i = end;
  }
  return tokens;
}

std::vector<std::string> match_words(const std::vector<std::string>& tokens) {
  std::vector<std::string> words;
  if (tokens.empty()) return words;
  // The early return matters: with no tokens 2 * 0 - 1 would wrap to a huge size.
  words.reserve(2 * tokens.size() - 1);
  for (const auto& token : tokens) words.push_back(to_lower(token));
  // Light, Leak give light, leak and lightleak.
  for (std::size_t i = 0; i + 1 < tokens.size(); ++i) words.push_back(words[i] + words[i + 1]);
  return words;
}

}  // namespace solvane
