/*
 * Thin layer over ICU that decodes UTF-8 into characters with byte ranges, classifies them by
 * Unicode properties, applies full case mappings and trims white space, all on UTF-8 strings.
 */
#include "names/unicode_text.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace solvane {

std::vector<TextChar> text_chars(std::string_view text) {
  std::vector<TextChar> out;
  // There is at most one character per byte.
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < length) {
    const int32_t begin = i;
    UChar32 c;
    U8_NEXT(s, i, length, c);
    // U8_NEXT gives a negative value for an ill-formed sequence but still advances i, so the loop
    // keeps progressing.
    if (c < 0) c = 0xFFFD;
    // begin and end let callers slice the original text without re-encoding.
    out.push_back({static_cast<char32_t>(c), static_cast<std::size_t>(begin), static_cast<std::size_t>(i)});
  }
  return out;
}

bool is_word_char(char32_t c) {
  // The multiplication sign is neither alphabetic nor a number, so it is admitted here to keep
  // sizes like 1920×1080 in one run.
  if (c == U'\u00D7') return true;
  const auto ch = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(ch, UCHAR_ALPHABETIC)) return true;
  const int8_t type = u_charType(ch);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool is_letter(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC); }
// Only ASCII digits, so other decimal digits are word characters but never trigger letter and
// digit cuts in tokens.
bool is_digit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool is_upper(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE); }
bool is_lower(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_LOWERCASE); }
bool is_white_space(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE); }

namespace {

bool is_ascii(std::string_view text) {
  for (const char ch : text)
    if (static_cast<unsigned char>(ch) >= 0x80) return false;
  return true;
}

}  // namespace

// The root locale gives the language-neutral full mappings (final sigma included).
std::string to_lower(std::string_view text) {
  // ASCII text takes a byte-wise path that gives the same result as the ICU mapping without
  // conversion.
  if (is_ascii(text)) {
    std::string out(text);
    for (char& ch : out)
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return out;
  }
  auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  std::string out;
  u.toLower(icu::Locale::getRoot()).toUTF8String(out);
  return out;
}

std::string to_upper(std::string_view text) {
  if (is_ascii(text)) {
    std::string out(text);
    for (char& ch : out)
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    return out;
  }
  auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  std::string out;
  u.toUpper(icu::Locale::getRoot()).toUTF8String(out);
  return out;
}

std::string_view trim_white_space(std::string_view text) {
  const auto chars = text_chars(text);
  std::size_t first = 0;
  while (first < chars.size() && is_white_space(chars[first].cp)) ++first;
  std::size_t last = chars.size();
  while (last > first && is_white_space(chars[last - 1].cp)) --last;
  // The result is a view into text, and is empty when every character is white space.
  if (first == last) return {};
  return text.substr(chars[first].begin, chars[last - 1].end - chars[first].begin);
}

}  // namespace solvane
