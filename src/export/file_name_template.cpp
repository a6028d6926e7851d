/*
 * Turns file-name templates into base names and makes any text usable as a file name. Expansion
 * substitutes the placeholders, collapses the separators that empty values leave, then sanitizes
 * by mapping forbidden characters, folding white space, trimming and capping the length.
 */
#include "export/file_name_template.h"

#include <vector>

#include "names/unicode_text.h"

namespace solvane {
namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  size_t start = 0;
  // Scanning resumes past each match in the original text, so inserted text is never rescanned in
  // the same call: four spaces replaced "  " to " " give two spaces.
  for (size_t at; (at = text.find(from, start)) != std::string::npos; start = at + from.size()) {
    out.append(text, start, at - start);
    out.append(to);
  }
  out.append(text, start, std::string::npos);
  text = std::move(out);
}

// Encodes a code point as UTF-8 with one to four bytes by range; for example, U+00B7 gives 0xC2
// 0xB7.
void append_char(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xc0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xe0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  }
}

// Characters refused by common file systems become a hyphen, and C0 and C1 control characters
// become a space.
char32_t map_char(char32_t c) {
  switch (c) {
    case '"':
    case '*':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '\\':
    case '|': return '-';
    default: break;
  }
  if (c <= 0x1f || (c >= 0x7f && c <= 0x9f)) return ' ';
  return c;
}

bool is_edge_char(char c) { return c == ' ' || c == '-' || c == '.'; }

std::string number_text(std::uint64_t n, std::uint64_t total) {
  // n = 7 gives "07" when total is 12 and "007" when total is 150.
  const size_t width = total > 99 ? 3 : 2;
  std::string digits = std::to_string(n);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

}  // namespace

std::string sanitize_file_name(std::string_view text) {
  // Map unsafe characters, then collapse every run of white space into one space.
  std::vector<char32_t> chars;
  chars.reserve(text.size());
  bool pending_space = false;
  for (const TextChar& tc : text_chars(text)) {
    const char32_t c = map_char(tc.cp);
    if (is_white_space(c)) {
      // A space is queued only after a kept character and written only before the next one, so
      // leading and trailing white space disappear.
      pending_space = !chars.empty();
      continue;
    }
    if (pending_space) chars.push_back(' ');
    pending_space = false;
    chars.push_back(c);
  }
  // Trim spaces, hyphens and full stops at both ends (all ASCII, one code unit each).
  size_t begin = 0;
  size_t end = chars.size();
  while (begin < end && chars[begin] < 0x80 && is_edge_char(static_cast<char>(chars[begin]))) ++begin;
  while (end > begin && chars[end - 1] < 0x80 && is_edge_char(static_cast<char>(chars[end - 1]))) --end;
  if (begin == end) return "Untitled";
  // Cut at 150 characters, then at the byte cap on a character boundary.
  std::string out;
  // The loop stops at FILE_NAME_MAX_CHARS code points, or when the next character would exceed
  // FILE_NAME_MAX_BYTES; that character is then removed by resizing.
  for (size_t k = begin; k < end && k - begin < FILE_NAME_MAX_CHARS; ++k) {
    const size_t before = out.size();
    append_char(out, chars[k]);
    if (out.size() > FILE_NAME_MAX_BYTES) {
      out.resize(before);
      break;
    }
  }
  return out;
}

std::string expand_file_name_template(std::string_view tmpl, std::uint64_t n, std::uint64_t total,
                                      const Texture& texture, std::string_view kit) {
  std::string name(tmpl);
  // Replacements run one after another over the growing text, so a title containing "{res}" or
  // "{kit}" is expanded by the later steps.
  replace_all(name, "{n}", number_text(n, total));
  replace_all(name, "{title}", texture.title);
  replace_all(name, "{category}", texture.category.value_or(""));
  const std::string res = texture.width && texture.height
                              ? std::to_string(*texture.width) + "x" + std::to_string(*texture.height)
                              : std::string();
  replace_all(name, "{res}", res);
  replace_all(name, "{kit}", kit);

  // Three passes remove the separators that empty placeholders leave behind.
  for (int pass = 0; pass < 3; ++pass) {
    // With {category} empty, "{n} - {category} - {title}" gives "01 -  - Rock", which this rule
    // turns into "01 - Rock".
    replace_all(name, " -  - ", " - ");
    replace_all(name, "- -", "-");
    replace_all(name, "_ _", "_");
    replace_all(name, "  ", " ");
  }
  while (!name.empty() && (name.back() == ' ' || name.back() == '-' || name.back() == '_')) name.pop_back();
  return sanitize_file_name(name);
}

std::expected<std::string, std::string> render_texture_file_name(const DbHandle& db, std::string_view tmpl,
                                                                 std::int64_t texture_id, std::uint64_t n,
                                                                 std::uint64_t total, std::string_view kit) {
  std::vector<Texture> found;
  {
    auto conn = db->lock();
    try {
      found = load_textures_by_ids(*conn, {texture_id});
    } catch (const db::DbError& e) {
      return std::unexpected(std::string(e.what()));
    }
  }
  if (found.empty()) return std::unexpected(std::string("Texture not found"));
  return expand_file_name_template(tmpl, n, total, found.front(), kit);
}

}  // namespace solvane
