#pragma once
// The whole library as list_textures answers it: every texture, newest import first (the higher
// id first among equal import times), as one JSON array text.
#include <string>
#include <vector>

#include "db/row_buffer.h"
#include "db/texture.h"
#include "json/json_writer.h"
#include "platform/locked.h"

namespace solvane {

// TEXTURE_SELECT with TEXTURE_ORDER_NEWEST, each row mapped as it is read. The caller holds the
// database lock. Throws db::DbError: the first row that fails to map, in list order.
std::vector<Texture> list_textures_per_row(db::Connection& conn);

// The same rows read in three ordered passes instead of two subqueries per texture: the
// textures, then every tag, then every collection membership, in one read transaction. The
// caller holds the database lock.
struct LibraryRows {
  db::RowBuffer textures;     // TEXTURE_FIELDS_SELECT in list order: tags and collections to fill
  db::RowBuffer tags;         // texture_id, tag as text: by texture_id, then in index order
  db::RowBuffer memberships;  // texture_id, collection_id as text: likewise
};
LibraryRows read_library_rows(db::Connection& conn);
// Fills the tags and collections columns of every texture row with its tags and collection ids joined as the
// subqueries of TEXTURE_SELECT join them. Needs no lock.
void join_library_pieces(LibraryRows& rows);
// Maps each texture row to its record and writes it, in order, into one JSON array text with
// the places between its records. Needs no lock. Throws db::DbError.
json::ArrayText library_rows_json(const db::RowBuffer& textures);

// What list_textures answers: the passes above, the lock held only while reading; when anything
// fails there, the per-row form runs instead, so that a failure reads exactly as its own.
// `changes`, when given, receives the connection's count of written rows at the reading.
json::ArrayText list_library_json(const Shared<db::Connection>& db, std::int64_t* changes = nullptr);

}  // namespace solvane
