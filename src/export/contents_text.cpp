#include "export/contents_text.h"

#include <cstdint>

namespace solvane {
namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Decodes the code point starting at `i`; a byte that starts no valid sequence gives U+FFFD.
char32_t decode_at(std::string_view s, size_t i, size_t& len) {
  const auto b = static_cast<unsigned char>(s[i]);
  len = 1;
  if (b < 0x80) return b;
  const size_t extra = (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : 0;
  if (extra == 0 || i + extra >= s.size())
    return 0xFFFD;
  char32_t c = extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
  for (size_t k = 1; k <= extra; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  len = extra + 1;
  return c;
}

bool is_continuation(char ch) { return (static_cast<unsigned char>(ch) & 0xC0) == 0x80; }

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  size_t len = 0;
  while (!text.empty()) {
    const char32_t c = decode_at(text, 0, len);
    if (!is_white_space(c)) break;
    text.remove_prefix(len);
  }
  while (!text.empty()) {
    size_t start = text.size() - 1;
    while (start > 0 && is_continuation(text[start])) --start;
    const char32_t c = decode_at(text, start, len);
    if (!is_white_space(c)) break;
    text.remove_suffix(text.size() - start);
  }
  return text;
}

std::string contents_text(const Kit& kit, const std::vector<std::string>& names, const std::vector<Texture>& textures) {
  static constexpr std::string_view SEPARATOR = "  \u00B7  ";
  std::string out = kit.name + "\n";
  const std::string_view description = trim_white_space(kit.description);
  if (!description.empty()) {
    out += description;
    out += '\n';
  }
  out += '\n';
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
