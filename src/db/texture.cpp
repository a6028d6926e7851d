#include "db/texture.h"

#include <charconv>

#include "json/json_writer.h"

namespace solvane {

const std::string_view TEXTURE_SELECT =
    "SELECT t.id, t.path, t.title, t.file_name, t.format, t.width, t.height, t.bit_depth,\n"
    "  t.channels, t.has_alpha, t.file_size, t.imported_at, t.analysis_state, t.analysis_error, t.category,\n"
    "  t.category_source, t.tone, t.blend, t.blend_source, t.brightness, t.contrast, t.saturation, t.mono,\n"
    "  t.palette, t.seamless, t.thumb, t.preview, t.rating, t.notes, t.missing,\n"
    "  (SELECT group_concat(tag, char(31)) FROM tags g WHERE g.texture_id = t.id),\n"
    "  (SELECT group_concat(collection_id, char(31)) FROM collection_textures c WHERE c.texture_id = t.id)\n"
    "  FROM textures t";

namespace {

std::vector<std::string> split(std::string_view s, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = s.find(sep, start);
    parts.emplace_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return parts;
}

// Optional sign, then one or more ASCII digits and nothing else, within the signed 64-bit range.
std::optional<std::int64_t> parse_i64(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  if (i == s.size()) return std::nullopt;
  for (size_t k = i; k < s.size(); ++k)
    if (s[k] < '0' || s[k] > '9') return std::nullopt;
  if (s[0] == '+') s.remove_prefix(1);
  std::int64_t v = 0;
  const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
  if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<bool> opt_bool(const db::Statement& row, int col) {
  if (auto v = row.get_opt_i64(col)) return *v != 0;
  return std::nullopt;
}

}  // namespace

Texture texture_from_row(const db::Statement& row) {
  Texture t;
  // Column 23 (palette) first, then 0 to 22, then 24 to 31.
  const auto palette = row.get_opt_text(23);
  t.id = row.get_i64(0);
  t.path = row.get_text(1);
  t.title = row.get_text(2);
  t.file_name = row.get_text(3);
  t.format = row.get_text(4);
  t.width = row.get_opt_i64(5);
  t.height = row.get_opt_i64(6);
  t.bit_depth = row.get_opt_i64(7);
  t.channels = row.get_opt_i64(8);
  t.has_alpha = row.get_i64(9) != 0;
  t.file_size = row.get_i64(10);
  t.imported_at = row.get_i64(11);
  t.analysis_state = row.get_text(12);
  t.analysis_error = row.get_opt_text(13);
  t.category = row.get_opt_text(14);
  t.category_source = row.get_opt_text(15);
  t.tone = row.get_opt_text(16);
  t.blend = row.get_opt_text(17);
  t.blend_source = row.get_opt_text(18);
  t.brightness = row.get_opt_f64(19);
  t.contrast = row.get_opt_f64(20);
  t.saturation = row.get_opt_f64(21);
  t.mono = opt_bool(row, 22);
  t.seamless = row.get_opt_f64(24);
  t.thumb = row.get_opt_text(25);
  t.preview = row.get_opt_text(26);
  t.rating = row.get_i64(27);
  t.notes = row.get_text(28);
  t.missing = row.get_i64(29) != 0;
  const auto tags = row.get_opt_text(30);
  const auto collections = row.get_opt_text(31);

  if (palette) t.palette = split(*palette, ',');
  if (tags) t.tags = split(*tags, '\x1f');
  if (collections) {
    for (const auto& piece : split(*collections, '\x1f'))
      if (auto id = parse_i64(piece)) t.collections.push_back(*id);
  }
  return t;
}

void append_texture_json(std::string& out, const Texture& t) {
  json::Writer w(out);
  w.begin_object();
  w.key("id").value(t.id);
  w.key("path").value(t.path);
  w.key("title").value(t.title);
  w.key("fileName").value(t.file_name);
  w.key("format").value(t.format);
  w.key("width").value(t.width);
  w.key("height").value(t.height);
  w.key("bitDepth").value(t.bit_depth);
  w.key("channels").value(t.channels);
  w.key("hasAlpha").value(t.has_alpha);
  w.key("fileSize").value(t.file_size);
  w.key("importedAt").value(t.imported_at);
  w.key("analysisState").value(t.analysis_state);
  w.key("analysisError").value(t.analysis_error);
  w.key("category").value(t.category);
  w.key("categorySource").value(t.category_source);
  w.key("tone").value(t.tone);
  w.key("blend").value(t.blend);
  w.key("blendSource").value(t.blend_source);
  w.key("brightness").value(t.brightness);
  w.key("contrast").value(t.contrast);
  w.key("saturation").value(t.saturation);
  w.key("mono").value(t.mono);
  w.key("palette").value(t.palette);
  w.key("seamless").value(t.seamless);
  w.key("thumb").value(t.thumb);
  w.key("preview").value(t.preview);
  w.key("rating").value(t.rating);
  w.key("notes").value(t.notes);
  w.key("missing").value(t.missing);
  w.key("tags").value(t.tags);
  w.key("collections").value(t.collections);
  w.end_object();
}

std::string textures_to_json(const std::vector<Texture>& textures) {
  std::string out;
  out.reserve(64 + textures.size() * 700);
  out.push_back('[');
  for (size_t i = 0; i < textures.size(); ++i) {
    if (i) out.push_back(',');
    append_texture_json(out, textures[i]);
  }
  out.push_back(']');
  return out;
}

std::vector<Texture> load_textures_by_ids(db::Connection& conn, const std::vector<std::int64_t>& ids) {
  std::string sql(TEXTURE_SELECT);
  sql += TEXTURE_BY_ID;
  db::Statement stmt = conn.prepare(sql);
  std::vector<Texture> out;
  out.reserve(ids.size());
  for (const std::int64_t id : ids) {
    stmt.reset();
    stmt.bind(1, id);
    if (stmt.step()) out.push_back(texture_from_row(stmt));
  }
  return out;
}

}  // namespace solvane
