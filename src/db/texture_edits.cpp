/*
 * Writes user edits to texture rows and their tags, and deletes texture rows while collecting
 * their cached files. edit_sql picks one fixed UPDATE per field. edit_textures, add_user_tag and
 * remove_tag pass such a statement to run_per_id with a callback that binds the id as ?1 and the
 * value as ?2. remove_texture_rows prepares its two statements once and resets them before each
 * id.
 */
#include "db/texture_edits.h"

#include <string_view>

#include "db/per_id.h"

namespace solvane::db {
namespace {

std::string_view edit_sql(TextureEdit edit) {
  switch (edit) {
    case TextureEdit::title: return "UPDATE textures SET title = ?2 WHERE id = ?1";
    case TextureEdit::notes: return "UPDATE textures SET notes = ?2 WHERE id = ?1";
    case TextureEdit::blend: return "UPDATE textures SET blend = ?2, blend_source = 'user' WHERE id = ?1";
    case TextureEdit::rating: return "UPDATE textures SET rating = ?2 WHERE id = ?1";
    case TextureEdit::category: return "UPDATE textures SET category = ?2, category_source = 'user' WHERE id = ?1";
  }
  // An enum value outside the five named ones, such as one made by a cast, falls out of the switch
  // and is reported as misuse.
  throw DbError(SQLITE_MISUSE, "Unknown texture field");
}

}  // namespace

void edit_textures(Connection& conn, const std::vector<std::int64_t>& ids, TextureEdit edit,
                   const std::optional<std::string>& text, std::optional<std::int64_t> integer) {
  run_per_id(conn, edit_sql(edit), ids, [&](Statement& s, std::int64_t id, std::size_t) {
    s.bind(1, id);
    // A given integer wins over the text; either one goes to ?2.
    if (integer) s.bind(2, *integer);
    else s.bind(2, text);
  });
}

void add_user_tag(Connection& conn, const std::vector<std::int64_t>& ids, const std::string& tag) {
  // The upsert turns an existing automatic tag into the user's instead of failing on the
  // (texture_id, tag) conflict.
  run_per_id(conn,
             "INSERT INTO tags(texture_id, tag, source) VALUES (?1, ?2, 'user')\n"
             "             ON CONFLICT(texture_id, tag) DO UPDATE SET source = 'user'",
             ids, [&](Statement& s, std::int64_t id, std::size_t) { s.bind(1, id).bind(2, tag); });
}

void remove_tag(Connection& conn, const std::vector<std::int64_t>& ids, const std::string& tag) {
  run_per_id(conn, "DELETE FROM tags WHERE texture_id = ?1 AND tag = ?2", ids,
             [&](Statement& s, std::int64_t id, std::size_t) { s.bind(1, id).bind(2, tag); });
}

bool tag_in_use(Connection& conn, const std::string& tag) {
  // step() is true as soon as one row matches, so a single tag row is enough.
  return conn.prepare("SELECT 1 FROM tags WHERE tag = ?1").bind(1, tag).step();
}

void relink_texture(Connection& conn, std::int64_t id, const std::string& path) {
  conn.prepare("UPDATE textures SET path = ?2, missing = 0 WHERE id = ?1").bind(1, id).bind(2, path).run();
}

RemovedRows remove_texture_rows(Connection& conn, const std::vector<std::int64_t>& order) {
  RemovedRows out;
  // Two entries per deleted id, thumbnail then preview, so the k-th removed row owns cached[2k]
  // and cached[2k+1].
  out.cached.reserve(order.size() * 2);
  Statement query = conn.prepare("SELECT thumb, preview FROM textures WHERE id = ?1");
  Statement remove = conn.prepare("DELETE FROM textures WHERE id = ?1");
  for (const auto id : order) {
    // The cached files of the row; an unreadable row just means no file is deleted.
    std::optional<std::string> thumb, preview;
    try {
      query.reset();
      query.bind(1, id);
      if (query.step()) {
        thumb = query.get_opt_text(0);
        preview = query.get_opt_text(1);
      }
    } catch (const DbError&) {
      thumb.reset();
      preview.reset();
    }
    try {
      remove.reset();
      remove.bind(1, id).run();
    } catch (const DbError& e) {
      // The failed id's files are never pushed, so cached covers exactly the rows removed before
      // it.
      out.failure = e;
      break;
    }
    out.cached.push_back(std::move(thumb));
    out.cached.push_back(std::move(preview));
  }
  query.reset();
  remove.reset();
  return out;
}

}  // namespace solvane::db
