#include "db/texture.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <numeric>

#include "json/json_writer.h"

namespace solvane {

namespace {

// "SELECT <each field's SQL, comma separated> FROM textures t", built at compile time; without
// `joined`, the last two (the subqueries) are NULL under their fields' names.
constexpr std::string_view FIELD_SQL[] = {
#define SOLVANE_FIELD_SQL(member, sql, key, read) sql,
    SOLVANE_TEXTURE_FIELDS(SOLVANE_FIELD_SQL)
#undef SOLVANE_FIELD_SQL
};
constexpr std::string_view FIELD_NAME[] = {
#define SOLVANE_FIELD_NAME(member, sql, key, read) #member,
    SOLVANE_TEXTURE_FIELDS(SOLVANE_FIELD_NAME)
#undef SOLVANE_FIELD_NAME
};
static_assert(std::size(FIELD_SQL) == static_cast<size_t>(TextureColumn::count));

constexpr std::string_view SELECT_HEAD = "SELECT ";
constexpr std::string_view SELECT_TAIL = " FROM textures t";

constexpr bool is_joined_field(size_t i) { return i >= static_cast<size_t>(column_of(TextureColumn::tags)); }

template <class Put>
constexpr void write_select(bool joined, Put put) {
  put(SELECT_HEAD);
  for (size_t i = 0; i < std::size(FIELD_SQL); ++i) {
    if (i) put(", ");
    if (joined || !is_joined_field(i)) {
      put(FIELD_SQL[i]);
    } else {
      put("NULL AS ");
      put(FIELD_NAME[i]);
    }
  }
  put(SELECT_TAIL);
}

constexpr size_t select_size(bool joined) {
  size_t n = 0;
  write_select(joined, [&](std::string_view piece) { n += piece.size(); });
  return n;
}

template <bool Joined>
constexpr auto make_select() {
  std::array<char, select_size(Joined)> out{};
  size_t at = 0;
  write_select(Joined, [&](std::string_view piece) {
    for (const char c : piece) out[at++] = c;
  });
  return out;
}

constexpr auto SELECT_JOINED = make_select<true>();
constexpr auto SELECT_FIELDS = make_select<false>();

}  // namespace

const std::string_view TEXTURE_SELECT(SELECT_JOINED.data(), SELECT_JOINED.size());
const std::string_view TEXTURE_FIELDS_SELECT(SELECT_FIELDS.data(), SELECT_FIELDS.size());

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

// How each kind of field is read from its column.
template <class Row>
void read_i64(const Row& row, int col, std::int64_t& v) {
  v = row.get_i64(col);
}
template <class Row>
void read_opt_i64(const Row& row, int col, std::optional<std::int64_t>& v) {
  v = row.get_opt_i64(col);
}
template <class Row>
void read_flag(const Row& row, int col, bool& v) {
  v = row.get_i64(col) != 0;
}
template <class Row>
void read_opt_flag(const Row& row, int col, std::optional<bool>& v) {
  if (const auto i = row.get_opt_i64(col)) v = *i != 0;
}
template <class Row>
void read_opt_f64(const Row& row, int col, std::optional<double>& v) {
  v = row.get_opt_f64(col);
}
template <class Row>
void read_text(const Row& row, int col, std::string& v) {
  v = row.get_text(col);
}
template <class Row>
void read_opt_text(const Row& row, int col, std::optional<std::string>& v) {
  v = row.get_opt_text(col);
}
// The palette is read before every other column (see map_texture): here it is only split.
template <class Row>
void read_palette(const Row&, int, std::vector<std::string>&) {}
template <class Row>
void read_tag_list(const Row& row, int col, std::vector<std::string>& v) {
  if (const auto joined = row.get_opt_text(col)) v = split(*joined, '\x1f');
}
template <class Row>
void read_id_list(const Row& row, int col, std::vector<std::int64_t>& v) {
  if (const auto joined = row.get_opt_text(col))
    for (const auto& piece : split(*joined, '\x1f'))
      if (auto id = parse_i64(piece)) v.push_back(*id);
}

// One mapping for statement rows and buffered rows alike.
template <class Row>
Texture map_texture(const Row& row) {
  Texture t;
  // The palette first: of a row with several bad columns, it is the one reported.
  const auto palette = row.get_opt_text(column_of(TextureColumn::palette));
#define SOLVANE_READ_FIELD(member, sql, key, read) read_##read(row, column_of(TextureColumn::member), t.member);
  SOLVANE_TEXTURE_FIELDS(SOLVANE_READ_FIELD)
#undef SOLVANE_READ_FIELD
  if (palette) t.palette = split(*palette, ',');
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
  // Each key is written with its punctuation as one fixed piece (this runs for every texture
  // of the library when the interface lists it); the first key's comma becomes the brace.
  const size_t open = out.size();
#define SOLVANE_FIELD_JSON(member, sql, key, read) \
  out.append(",\"" key "\":");                     \
  append_value(out, t.member);
  SOLVANE_TEXTURE_FIELDS(SOLVANE_FIELD_JSON)
#undef SOLVANE_FIELD_JSON
  out[open] = '{';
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
