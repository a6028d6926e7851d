#pragma once
// File-name templates: "{n} {title}" and the like turned into safe file names.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "db/db_handle.h"
#include "db/texture.h"

namespace solvane {

// The template a kit gets when none is given.
inline constexpr std::string_view DEFAULT_FILE_NAME_TEMPLATE = "{n} {title}";

// Longest name sanitize_file_name gives, in characters and in bytes. The byte cap keeps a name
// plus its extension and a " (k)" suffix within the 255-byte file-name limit.
inline constexpr std::size_t FILE_NAME_MAX_CHARS = 150;
inline constexpr std::size_t FILE_NAME_MAX_BYTES = 200;

// Fills {n}, {title}, {category}, {res} and {kit} for one texture, tidies the separators that
// empty placeholders leave and sanitises the result. A base name without extension; never empty.
std::string expand_file_name_template(std::string_view tmpl, std::uint64_t n, std::uint64_t total,
                                      const Texture& texture, std::string_view kit);

// Makes any text usable as one file or folder name; never empty ("Untitled").
std::string sanitize_file_name(std::string_view text);

// Loads one texture (under the database lock) and expands the template for it. Errors:
// "Texture not found" or the database's text.
std::expected<std::string, std::string> render_texture_file_name(const DbHandle& db, std::string_view tmpl,
                                                                 std::int64_t texture_id, std::uint64_t n,
                                                                 std::uint64_t total, std::string_view kit);

}  // namespace solvane
