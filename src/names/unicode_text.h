#pragma once
// Character classes and full case mappings for the file-name words, by Unicode properties.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace solvane {

// One character of a UTF-8 text with its byte range. Bytes that are not UTF-8 read as U+FFFD.
struct TextChar {
  char32_t cp;
  std::size_t begin;
  std::size_t end;
};
std::vector<TextChar> text_chars(std::string_view text);

// Alphabetic, a number (Nd, Nl, No) or U+00D7 MULTIPLICATION SIGN.
bool is_word_char(char32_t c);
// Alphabetic property.
bool is_letter(char32_t c);
// ASCII 0-9 only.
bool is_digit(char32_t c);
bool is_upper(char32_t c);
bool is_lower(char32_t c);
bool is_white_space(char32_t c);

// Full Unicode case mappings of a whole text (one character may become several).
std::string to_lower(std::string_view text);
std::string to_upper(std::string_view text);

// The text without leading and trailing White_Space characters.
std::string_view trim_white_space(std::string_view text);

}  // namespace solvane
