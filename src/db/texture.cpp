#include "db/texture.h"

#include <algorithm>
#include <charconv>
#include <numeric>

#include "json/json_writer.h"

namespace solvane {

// The record's 30 own columns; TEXTURE_SELECT adds the tags and collection ids of each texture.
#define TEXTURE_FIELDS                                                                                       \
  "SELECT t.id, t.path, t.title, t.file_name, t.format, t.width, t.height, t.bit_depth,\n"                   \
  "  t.channels, t.has_alpha, t.file_size, t.imported_at, t.analysis_state, t.analysis_error, t.category,\n" \
  "  t.category_source, t.tone, t.blend, t.blend_source, t.brightness, t.contrast, t.saturation, t.mono,\n"  \
  "  t.palette, t.seamless, t.thumb, t.preview, t.rating, t.notes, t.missing"

const std::string_view TEXTURE_SELECT = TEXTURE_FIELDS
    ",\n"
    "  (SELECT group_concat(tag, char(31)) FROM tags g WHERE g.texture_id = t.id),\n"
    "  (SELECT group_concat(collection_id, char(31)) FROM collection_textures c WHERE c.texture_id = t.id)\n"
    "  FROM textures t";

const std::string_view TEXTURE_FIELDS_SELECT = TEXTURE_FIELDS "\n  FROM textures t";

#undef TEXTURE_FIELDS

namespace {

std::vector<std::string> split(std::string_view s, char sep) {
  std::vector<std::string> parts;
  parts.reserve(static_cast<size_t>(std::count(s.begin(), s.end(), sep)) + 1);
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

// One mapping for statement rows and buffered rows alike.
template <class Row>
Texture map_texture(const Row& row) {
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
  if (const auto mono = row.get_opt_i64(22)) t.mono = *mono != 0;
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

void append_int(std::string& out, std::int64_t v) {
  char buf[24];
  out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

void append_value(std::string& out, std::int64_t v) { append_int(out, v); }
void append_value(std::string& out, bool v) { out.append(v ? "true" : "false"); }
void append_value(std::string& out, double v) { json::append_double(out, v); }
void append_value(std::string& out, const std::string& v) { json::append_string(out, v); }

template <class T>
void append_value(std::string& out, const std::optional<T>& v) {
  if (v) append_value(out, *v);
  else out.append("null");
}

template <class T>
void append_value(std::string& out, const std::vector<T>& list) {
  out.push_back('[');
  for (size_t i = 0; i < list.size(); ++i) {
    if (i) out.push_back(',');
    append_value(out, list[i]);
  }
  out.push_back(']');
}

// A generous guess of one record's JSON size, so that the text is allocated once.
size_t json_size_guess(const Texture& t) {
  auto opt = [](const std::optional<std::string>& s) { return s ? s->size() : 0; };
  return 640 + t.path.size() + t.title.size() + t.file_name.size() + t.notes.size() + opt(t.analysis_error) +
         opt(t.thumb) + opt(t.preview) + opt(t.category) + 12 * t.palette.size() + 24 * t.collections.size() + [&] {
           size_t n = 0;
           for (const auto& tag : t.tags) n += tag.size() + 3;
           return n;
         }();
}

}  // namespace

Texture texture_from_row(const db::Statement& row) { return map_texture(row); }
Texture texture_from_row(const db::RowBuffer::Row& row) { return map_texture(row); }

void append_texture_json(std::string& out, const Texture& t) {
  // The keys with their punctuation are written as fixed pieces: this runs for every texture
  // of the library when the interface lists it.
  out.append(R"({"id":)");
  append_value(out, t.id);
  out.append(R"(,"path":)");
  append_value(out, t.path);
  out.append(R"(,"title":)");
  append_value(out, t.title);
  out.append(R"(,"fileName":)");
  append_value(out, t.file_name);
  out.append(R"(,"format":)");
  append_value(out, t.format);
  out.append(R"(,"width":)");
  append_value(out, t.width);
  out.append(R"(,"height":)");
  append_value(out, t.height);
  out.append(R"(,"bitDepth":)");
  append_value(out, t.bit_depth);
  out.append(R"(,"channels":)");
  append_value(out, t.channels);
  out.append(R"(,"hasAlpha":)");
  append_value(out, t.has_alpha);
  out.append(R"(,"fileSize":)");
  append_value(out, t.file_size);
  out.append(R"(,"importedAt":)");
  append_value(out, t.imported_at);
  out.append(R"(,"analysisState":)");
  append_value(out, t.analysis_state);
  out.append(R"(,"analysisError":)");
  append_value(out, t.analysis_error);
  out.append(R"(,"category":)");
  append_value(out, t.category);
  out.append(R"(,"categorySource":)");
  append_value(out, t.category_source);
  out.append(R"(,"tone":)");
  append_value(out, t.tone);
  out.append(R"(,"blend":)");
  append_value(out, t.blend);
  out.append(R"(,"blendSource":)");
  append_value(out, t.blend_source);
  out.append(R"(,"brightness":)");
  append_value(out, t.brightness);
  out.append(R"(,"contrast":)");
  append_value(out, t.contrast);
  out.append(R"(,"saturation":)");
  append_value(out, t.saturation);
  out.append(R"(,"mono":)");
  append_value(out, t.mono);
  out.append(R"(,"palette":)");
  append_value(out, t.palette);
  out.append(R"(,"seamless":)");
  append_value(out, t.seamless);
  out.append(R"(,"thumb":)");
  append_value(out, t.thumb);
  out.append(R"(,"preview":)");
  append_value(out, t.preview);
  out.append(R"(,"rating":)");
  append_value(out, t.rating);
  out.append(R"(,"notes":)");
  append_value(out, t.notes);
  out.append(R"(,"missing":)");
  append_value(out, t.missing);
  out.append(R"(,"tags":)");
  append_value(out, t.tags);
  out.append(R"(,"collections":)");
  append_value(out, t.collections);
  out.push_back('}');
}

std::string textures_to_json(const std::vector<Texture>& textures) {
  size_t size = 2;
  for (const Texture& t : textures) size += json_size_guess(t);
  std::string out;
  out.reserve(size);
  out.push_back('[');
  for (size_t i = 0; i < textures.size(); ++i) {
    if (i) out.push_back(',');
    append_texture_json(out, textures[i]);
  }
  out.push_back(']');
  return out;
}

db::RowBuffer read_texture_rows_by_ids(db::Connection& conn, const std::vector<std::int64_t>& ids) {
  // In ascending id order, within one read transaction: neighbouring rows share pages and the
  // file is locked once, which halves the time for a large batch. The rows are then put back
  // in the order of `ids`.
  std::vector<size_t> by_id(ids.size());
  std::iota(by_id.begin(), by_id.end(), size_t{0});
  std::stable_sort(by_id.begin(), by_id.end(), [&](size_t a, size_t b) { return ids[a] < ids[b]; });

  db::ReadTransaction read(conn);
  std::string sql(TEXTURE_SELECT);
  sql += TEXTURE_BY_ID;
  db::Statement stmt = conn.prepare(sql);
  db::RowBuffer rows(db::RowBuffer::names_of(stmt));
  std::vector<std::optional<size_t>> row_of(ids.size());
  for (const size_t k : by_id) {
    stmt.reset();
    stmt.bind(1, ids[k]);
    if (stmt.step()) {
      row_of[k] = rows.size();
      rows.append(stmt);
    }
  }
  std::vector<size_t> order;
  order.reserve(rows.size());
  for (const auto& row : row_of)
    if (row) order.push_back(*row);
  rows.reorder(order);
  return rows;
}

std::vector<Texture> textures_from_rows(const db::RowBuffer& rows) {
  std::vector<Texture> out;
  out.reserve(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) out.push_back(texture_from_row(rows[i]));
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
