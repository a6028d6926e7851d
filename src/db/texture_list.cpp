#include "db/texture_list.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

namespace solvane {
namespace {

// The passes keep each piece as group_concat reads it (its text form) and in the order of the
// index that the subqueries search, so that joining them gives the subqueries' texts.
constexpr std::string_view TAG_PASS = "SELECT texture_id, CAST(tag AS TEXT) FROM tags ORDER BY texture_id, tag";
constexpr std::string_view MEMBERSHIP_PASS =
    "SELECT texture_id, CAST(collection_id AS TEXT) FROM collection_textures ORDER BY texture_id, collection_id";

db::RowBuffer read_all(db::Connection& conn, std::string_view sql) {
  db::Statement stmt = conn.prepare(sql);
  db::RowBuffer rows(db::RowBuffer::names_of(stmt));
  while (stmt.step()) rows.append(stmt);
  return rows;
}

// An integer id and a row index.
using Keyed = std::vector<std::pair<std::int64_t, size_t>, db::BigAllocator<std::pair<std::int64_t, size_t>>>;

bool key_less(const Keyed::value_type& a, const Keyed::value_type& b) { return a.first < b.first; }

// The rows of `rows` whose column 0 holds an integer, by that integer; rows of equal keys keep
// their order.
Keyed integer_keys(const db::RowBuffer& rows) {
  Keyed keys;
  keys.reserve(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const db::ColumnValue key = rows[i].value(0);
    if (key.type == SQLITE_INTEGER) keys.emplace_back(key.integer, i);
  }
  // The passes of tags and memberships already come in this order (a key that is not an
  // integer, and so equals no texture id, is left out); the textures need sorting.
  if (!std::is_sorted(keys.begin(), keys.end(), key_less)) std::stable_sort(keys.begin(), keys.end(), key_less);
  return keys;
}

// Puts into column `col` of each texture row the pieces of its id joined by U+001F, as
// group_concat joins them: NULL pieces are left out, and no piece at all leaves NULL. Both
// lists are walked once, in id order.
void join_pieces(db::RowBuffer& textures, const Keyed& ids, const db::RowBuffer& pieces, int col) {
  const Keyed keys = integer_keys(pieces);
  auto at = keys.begin();
  std::string joined;
  for (const auto& [id, row] : ids) {
    while (at != keys.end() && at->first < id) ++at;
    bool any = false;
    joined.clear();
    for (auto same = at; same != keys.end() && same->first == id; ++same) {
      const db::ColumnValue piece = pieces[same->second].value(1);
      if (piece.type == SQLITE_NULL) continue;
      if (any) joined.push_back('\x1f');
      joined.append(piece.text);
      any = true;
    }
    if (any) textures.set_text(row, col, joined);
  }
}

// Runs task(0) … task(count - 1) at once: the first on this thread, the others on threads of
// their own (or on this one when no thread is to be had).
template <class Task>
void run_at_once(size_t count, const Task& task) {
  std::vector<std::jthread> helpers;
  for (size_t i = 1; i < count; ++i) {
    try {
      helpers.emplace_back(task, i);
    } catch (const std::system_error&) {
      task(i);
    }
  }
  task(0);
}

}  // namespace

std::vector<Texture> list_textures_per_row(db::Connection& conn) {
  db::Statement stmt = conn.prepare(std::string(TEXTURE_SELECT) + std::string(TEXTURE_ORDER_NEWEST));
  std::vector<Texture> textures;
  while (stmt.step()) textures.push_back(texture_from_row(stmt));
  return textures;
}

LibraryRows read_library_rows(db::Connection& conn) {
  db::ReadTransaction read(conn);  // one snapshot for the three passes
  return LibraryRows{read_all(conn, std::string(TEXTURE_FIELDS_SELECT) + std::string(TEXTURE_ORDER_NEWEST)),
                     read_all(conn, TAG_PASS), read_all(conn, MEMBERSHIP_PASS)};
}

void join_library_pieces(LibraryRows& rows) {
  const Keyed ids = integer_keys(rows.textures);
  join_pieces(rows.textures, ids, rows.tags, column_of(TextureColumn::tags));
  join_pieces(rows.textures, ids, rows.memberships, column_of(TextureColumn::collections));
}

namespace {

// The JSON texts of consecutive ranges of records, with the places of the commas in each.
struct JsonParts {
  std::vector<std::string> texts;
  std::vector<std::vector<size_t>> cuts;  // counted within each text
};

JsonParts write_json_parts(const db::RowBuffer& textures) {
  // Rows are mapped and written in parallel, in consecutive ranges, each into its own text; a
  // record is written as soon as it is mapped, so only one per thread lives at a time.
  const size_t count = textures.size();
  const size_t threads = std::clamp<size_t>(count / 4096, 1,
                                            std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8));
  // About 450 bytes of keys and numbers per record besides its texts; a generous guess, so that
  // each text is allocated once (pages never written cost nothing).
  const size_t text_per_row = textures.text_bytes() / std::max<size_t>(count, 1) + 1;
  const auto guess = [&](size_t rows) { return 64 + rows * (640 + text_per_row * 9 / 8); };
  JsonParts parts{std::vector<std::string>(threads), std::vector<std::vector<size_t>>(threads)};
  std::vector<std::exception_ptr> failures(threads);
  const auto write = [&](size_t part) {
    try {
      const size_t begin = count * part / threads;
      const size_t end = count * (part + 1) / threads;
      std::string& out = parts.texts[part];
      std::vector<size_t>& cuts = parts.cuts[part];
      cuts.reserve(end - begin);
      out.reserve(guess(end - begin));
      db::advise_huge_pages(out.data(), out.capacity());
      if (part == 0) out.push_back('[');
      for (size_t i = begin; i < end; ++i) {
        if (i) {
          cuts.push_back(out.size());
          out.push_back(',');
        }
        append_texture_json(out, texture_from_row(textures[i]));
      }
    } catch (...) {
      failures[part] = std::current_exception();
    }
  };
  run_at_once(threads, write);
  for (const auto& failure : failures)
    if (failure) std::rethrow_exception(failure);
  return parts;
}

// Joins the parts into one array text. They are copied in parallel (one thread copying some
// 90 MB into fresh memory took about as long as writing them all), a few MB at a time, each
// piece's memory given back as soon as it is copied: the copy never holds the text twice.
json::ArrayText join_json_parts(JsonParts parts) {
  constexpr size_t PIECE = 4 << 20;
  const size_t threads = parts.texts.size();
  std::vector<size_t> at(threads + 1, 0);  // where each text goes in the result
  for (size_t part = 0; part < threads; ++part) at[part + 1] = at[part] + parts.texts[part].size();
  json::ArrayText out;
  out.text.resize_and_overwrite(at[threads] + 1, [&](char* data, size_t size) {
    db::advise_huge_pages(data, size);
    run_at_once(threads, [&](size_t part) {
      std::string& text = parts.texts[part];
      for (size_t done = 0; done < text.size(); done += PIECE) {
        const size_t n = std::min(PIECE, text.size() - done);
        std::memcpy(data + at[part] + done, text.data() + done, n);
        db::release_pages(text.data() + done, n);
      }
      std::string().swap(text);
    });
    data[size - 1] = ']';
    return size;
  });
  size_t cuts = 0;
  for (const auto& part_cuts : parts.cuts) cuts += part_cuts.size();
  out.cuts.reserve(cuts);
  for (size_t part = 0; part < threads; ++part)
    for (size_t cut : parts.cuts[part]) out.cuts.push_back(at[part] + cut);
  return out;
}

}  // namespace

json::ArrayText library_rows_json(const db::RowBuffer& textures) { return join_json_parts(write_json_parts(textures)); }

json::ArrayText list_library_json(const Shared<db::Connection>& db, std::int64_t* changes) {
  std::optional<LibraryRows> rows;
  try {
    auto conn = db->lock();
    if (changes) *changes = conn->total_changes();
    rows.emplace(read_library_rows(*conn));
  } catch (const db::DbError&) {
  }
  if (rows) {
    try {
      join_library_pieces(*rows);
      // Joined into the texture rows: the passes' own rows are let go before the writing.
      rows->tags = db::RowBuffer({});
      rows->memberships = db::RowBuffer({});
      JsonParts parts = write_json_parts(rows->textures);
      rows.reset();  // the rows are let go before the text is joined, not held beside it
      return join_json_parts(std::move(parts));
    } catch (const db::DbError&) {
    }
  }
  auto conn = db->lock();
  if (changes) *changes = conn->total_changes();
  std::vector<Texture> textures = list_textures_per_row(*conn);
  conn.unlock();
  // The per-row form (reached only when the passes failed) gives no cuts: handed over whole.
  return json::ArrayText{textures_to_json(textures), {}};
}

}  // namespace solvane
